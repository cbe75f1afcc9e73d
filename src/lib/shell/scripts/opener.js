// Links that would open a new window go to the system's default program instead.
(() => {
  'use strict';
  const shell = window.__TARVO_SHELL__;
  if (!shell) return;
  const openUrl = (url) => shell.core.invoke('plugin:opener|open_url', { url: String(url) });
  shell.opener = { openUrl };
  const handled = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!handled.has(url.protocol)) return;
    event.preventDefault();
    openUrl(url.href).catch(() => {});
  });
})();
