// The page's languages in menu order: code, label of the header select and menu, label of the
// step-1 select. Every text table is keyed by these codes; English is the fall-back.

const desktopLangs = [
  { code: 'en', label: 'English', short: 'EN' },
  { code: 'rs', label: 'Ex-Yu', short: 'YU' },
  { code: 'de', label: 'Deutsch', short: 'DE' },
  { code: 'fr', label: 'Francais', short: 'FR' },
  { code: 'it', label: 'Italiano', short: 'IT' },
  { code: 'es', label: 'Espanol', short: 'ES' },
  { code: 'pt', label: 'Portugues', short: 'PT' },
  { code: 'ru', label: 'Russkiy', short: 'RU' },
  { code: 'tr', label: 'Turkce', short: 'TR' },
  { code: 'el', label: 'Ellinika', short: 'EL' },
  { code: 'ar', label: 'Arabic', short: 'AR' },
  { code: 'hi', label: 'Hindi', short: 'HI' },
  { code: 'zh', label: 'Chinese', short: 'ZH' },
  { code: 'ja', label: 'Japanese', short: 'JA' },
  { code: 'ko', label: 'Korean', short: 'KO' },
  { code: 'nl', label: 'Nederlands', short: 'NL' },
  { code: 'pl', label: 'Polski', short: 'PL' },
];
