// Start-up. This file runs last, when every part of the page script is defined.

const MEMORY_GUARD_START_DELAY_MS = 1000;

async function initApp() {
  await nuvik_auto_ram();
  updateRamStatus();
}

bindMenuCloseHandlers();
startClock();
setTimeout(initApp, MEMORY_GUARD_START_DELAY_MS);
bindUiActions();
nav(1);
if (!hasAcceptedTerms()) showTermsGate();
