// Native message boxes in place of the page's built-in alert and confirm.
(() => {
  'use strict';
  const shell = window.__TARVO_SHELL__;
  if (!shell) return;
  const message = (text, options = {}) =>
    shell.core.invoke('plugin:dialog|message', {
      message: String(text),
      title: options.title ?? null,
      kind: options.kind ?? 'info',
      buttons: options.buttons ?? 'Ok',
    });
  shell.dialog = { message };
  window.alert = (text = '') => {
    message(text).catch(() => {});
  };
  // Answers asynchronously: a promise of true (OK) or false.
  window.confirm = (text = '') => message(text, { buttons: 'OkCancel' });
})();
