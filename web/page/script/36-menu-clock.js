// Header menu, the document-level handlers that close menu and popup, and the footer clock.

const MENU_ITEM_IDS = ['menu-help', 'menu-install', 'menu-ram', 'menu-lock', 'menu-terms', 'menu-privacy', 'menu-about'];
const CLOCK_TICK_MS = 1000;

function renderAppMenu() {
  const menu = document.getElementById('app-menu');
  if (!menu) return;
  const lang = currentLang();
  const copy = window.menuCopy || {};
  const labels = copy[lang] || copy.en || [];
  MENU_ITEM_IDS.forEach((id, i) => {
    const item = document.getElementById(id);
    if (item && labels[i]) item.textContent = labels[i];
  });
  menu.setAttribute('dir', lang === 'ar' ? 'rtl' : 'ltr');
}

function toggleAppMenu(event) {
  if (event && typeof event.stopPropagation === 'function') event.stopPropagation();
  const menu = document.getElementById('app-menu');
  if (!menu) return;
  renderAppMenu();
  menu.classList.toggle('show');
}

function closeAppMenu() {
  const menu = document.getElementById('app-menu');
  if (menu) menu.classList.remove('show');
}

function runMenuAction(action) {
  closeAppMenu();
  return action();
}

function pressIsInside(event, el) {
  return Boolean(el) && event.target instanceof Node && el.contains(event.target);
}

// Actions run at the release, so a press outside closes the menu before the pressed
// control acts. The menu button itself is not outside: its release toggles the menu.
function bindMenuCloseHandlers() {
  document.addEventListener('pointerdown', (event) => {
    const menu = document.getElementById('app-menu');
    const menuButton = document.querySelector('.app-menu-btn');
    const onMenuButton = pressIsInside(event, menuButton);
    if (menu && menu.classList.contains('show') && !pressIsInside(event, menu) && !onMenuButton) closeAppMenu();
    const modal = document.getElementById('ram-modal');
    if (modal && modal.style.display === 'block' && !pressIsInside(event, modal) && !onMenuButton) closeRamModal();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    closeRamModal();
    closeAppMenu();
    closeHelpModal();
  });
}

// The clock keeps British day-first order and the 24-hour time in every page language.
function tickClock() {
  const now = new Date();
  const date = document.getElementById('footer-date');
  const time = document.getElementById('footer-time');
  if (date) date.textContent = now.toLocaleDateString('en-GB').toUpperCase();
  if (time) time.textContent = now.toLocaleTimeString('en-GB');
}

function startClock() {
  setInterval(tickClock, CLOCK_TICK_MS);
}
