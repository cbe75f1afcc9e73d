// Text lookups and the language controls. The two selects are the only store of the current
// language: every lookup reads them afresh and keeps the selects and the header menu equal.

function ownText(table, key) {
  if (!table || !Object.prototype.hasOwnProperty.call(table, key)) return '';
  const text = table[key];
  return typeof text === 'string' ? text : '';
}

function languageTable(tables, lang) {
  if (!tables) return null;
  if (Object.prototype.hasOwnProperty.call(tables, lang) && tables[lang]) return tables[lang];
  return Object.prototype.hasOwnProperty.call(tables, 'en') ? tables.en : null;
}

function syncLanguageSelects(code) {
  const header = document.querySelector('.lang-select');
  const start = document.querySelector('.start-lang-select');
  const lang = (code && String(code)) || (header && header.value) || (start && start.value) || 'en';
  for (const select of document.querySelectorAll('.lang-select, .start-lang-select')) {
    if (select.value !== lang) select.value = lang;
  }
  syncDesktopLanguageShell();
  return lang;
}

const currentLang = () => syncLanguageSelects() || 'en';

// One pass over the template: a value is never searched for placeholders itself, and no
// replacement pattern such as "$&" is interpreted.
const trMsg = (key, values = {}) => {
  const text = ownText(languageTable(messages, currentLang()), key) || ownText(messages.en, key) || key;
  const map = values || {};
  return text.replace(/\{([^{}]*)\}/g, (whole, name) =>
    Object.prototype.hasOwnProperty.call(map, name) && map[name] !== undefined ? String(map[name]) : whole,
  );
};

const uiText = (key) => {
  const tables = window.i18n || {};
  return ownText(languageTable(tables, currentLang()), key) || ownText(tables.en, key) || key;
};

function desktopLangFlag(code) {
  const flag = document.createElement('span');
  flag.className = `desktop-lang-flag flag-${code}`;
  return flag;
}

function desktopLangLabel(text) {
  const label = document.createElement('span');
  label.textContent = text;
  return label;
}

function syncDesktopLanguageShell() {
  const header = document.querySelector('.lang-select');
  const shell = document.getElementById('desktop-lang-shell');
  if (!header || !shell) return;
  const code = header.value || 'en';
  const entry = desktopLangs.find((lang) => lang.code === code);
  const current = shell.querySelector('.desktop-lang-current');
  if (current) current.replaceChildren(desktopLangFlag(code), desktopLangLabel(entry ? entry.label : 'English'));
  for (const option of shell.querySelectorAll('.desktop-lang-option')) {
    option.classList.toggle('active', option.dataset.lang === code);
  }
}

function ensureDesktopLanguageShell() {
  const header = document.querySelector('.lang-select');
  if (!header || document.getElementById('desktop-lang-shell')) return;

  const shell = document.createElement('div');
  shell.id = 'desktop-lang-shell';
  shell.className = 'desktop-lang-shell';
  const current = document.createElement('div');
  current.className = 'desktop-lang-current';
  const arrow = document.createElement('span');
  arrow.className = 'desktop-lang-arrow';
  arrow.textContent = '⌄';
  const menu = document.createElement('div');
  menu.className = 'desktop-lang-menu';
  for (const lang of desktopLangs) {
    const option = document.createElement('button');
    option.type = 'button';
    option.className = 'desktop-lang-option';
    option.dataset.lang = lang.code;
    option.append(desktopLangFlag(lang.code), desktopLangLabel(lang.label));
    menu.append(option);
  }
  shell.append(current, arrow, menu);
  header.insertAdjacentElement('afterend', shell);

  shell.addEventListener('click', (event) => {
    const option = event.target instanceof Element ? event.target.closest('.desktop-lang-option') : null;
    if (option && shell.contains(option)) {
      event.stopPropagation();
      shell.classList.remove('open');
      header.value = option.dataset.lang;
      changeLanguage(option.dataset.lang);
      syncDesktopLanguageShell();
      return;
    }
    shell.classList.toggle('open');
  });
  document.addEventListener('click', (event) => {
    if (!(event.target instanceof Node) || !shell.contains(event.target)) shell.classList.remove('open');
  });

  syncDesktopLanguageShell();
}
