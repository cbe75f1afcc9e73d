// The page's own alert and confirm box; the browser's dialogs are never used. One box for
// the whole page: a new message replaces the one shown, whose promise then never settles.

function showAppBox(message, buttons, confirm) {
  const box = document.getElementById('app-alert');
  const text = document.getElementById('app-alert-text');
  const actions = document.getElementById('app-alert-actions');
  return new Promise((resolve) => {
    box.classList.toggle('confirm', confirm);
    text.textContent = String(message);
    const nodes = buttons.map(({ label, className, value }) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = className;
      button.textContent = label;
      button.addEventListener('click', () => {
        box.style.display = 'none';
        resolve(value);
      });
      return button;
    });
    actions.replaceChildren(...nodes);
    box.style.display = 'flex';
  });
}

function appAlert(message) {
  return showAppBox(message, [{ label: trMsg('ok'), className: 'btn-main', value: true }], false);
}

function appConfirm(message) {
  return showAppBox(
    message,
    [
      { label: trMsg('no'), className: 'btn-sec neon-action', value: false },
      { label: trMsg('yes'), className: 'btn-main', value: true },
    ],
    true,
  );
}
