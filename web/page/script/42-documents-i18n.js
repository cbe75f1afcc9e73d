// Language data of the documents, the app menu and the terms gate. Only English and Ex-Yu have
// documents of their own; every other language reads the English ones with its offline/online
// phrases and its own notice that English is authoritative.

const authoritativeNotice = {
  en: 'Authoritative language: English. Translations are provided for convenience.',
  rs: 'Mjerodavna verzija jezika je engleski. Prevodi su dati radi lakšeg korišćenja.',
  de: 'Maßgebliche Sprache: Englisch. Übersetzungen dienen der besseren Nutzung.',
  fr: 'Langue faisant foi : anglais. Les traductions sont fournies pour plus de commodité.',
  it: 'Lingua di riferimento: inglese. Le traduzioni sono fornite per comodità.',
  es: 'Idioma que prevalece: inglés. Las traducciones se ofrecen por comodidad.',
  pt: 'Idioma de referência: inglês. As traduções são fornecidas por conveniência.',
  ru: 'Язык, имеющий преимущественную силу: английский. Переводы предоставлены для удобства.',
  tr: 'Esas alınacak dil: İngilizce. Çeviriler kolaylık sağlamak amacıyla sunulmuştur.',
  el: 'Γλώσσα που υπερισχύει: Αγγλικά. Οι μεταφράσεις παρέχονται για διευκόλυνση.',
  ar: 'اللغة المعتمدة: الإنجليزية. الترجمات مقدمة للتيسير.',
  hi: 'प्रामाणिक भाषा: अंग्रेज़ी। अनुवाद सुविधा के लिए दिए गए हैं।',
  zh: '权威语言：英语。译文仅为方便阅读而提供。',
  ja: '正式な言語：英語。翻訳は便宜のために提供されています。',
  ko: '기준 언어: 영어. 번역본은 편의를 위해 제공됩니다.',
  nl: 'Gezaghebbende taal: Engels. Vertalingen worden aangeboden voor het gemak.',
  pl: 'Język wiążący: angielski. Tłumaczenia udostępniono dla wygody.',
};

// The phrases that stand in for the words "offline" and "online" in the English texts.
const guideWordPairs = {
  rs: { offline: 'bez interneta', online: 'preko interneta' },
  de: { offline: 'ohne Internet', online: 'über Internet' },
  fr: { offline: 'hors ligne', online: 'en ligne' },
  it: { offline: 'senza Internet', online: 'via Internet' },
  es: { offline: 'sin Internet', online: 'en línea' },
  pt: { offline: 'sem Internet', online: 'pela Internet' },
  ru: { offline: 'без интернета', online: 'через интернет' },
  tr: { offline: 'internet olmadan', online: 'internet üzerinden' },
  el: { offline: 'χωρίς Internet', online: 'μέσω Internet' },
  ar: { offline: 'دون إنترنت', online: 'عبر الإنترنت' },
  hi: { offline: 'Internet के बिना', online: 'Internet द्वारा' },
  zh: { offline: '离线', online: '在线' },
  ja: { offline: 'ネットなし', online: 'オンライン' },
  ko: { offline: '인터넷 없이', online: '온라인' },
  nl: { offline: 'zonder internet', online: 'via internet' },
  pl: { offline: 'bez internetu', online: 'przez internet' },
};

window.aboutCopy = {
  en: { title: 'ABOUT TARVO' },
  rs: { title: 'O TARVO APLIKACIJI' },
  de: { title: 'ÜBER TARVO' },
  fr: { title: 'À PROPOS DE TARVO' },
  it: { title: 'INFO TARVO' },
  es: { title: 'ACERCA DE TARVO' },
  pt: { title: 'SOBRE TARVO' },
  ru: { title: 'О TARVO' },
  tr: { title: 'TARVO HAKKINDA' },
  el: { title: 'ΠΛΗΡΟΦΟΡΙΕΣ TARVO' },
  ar: { title: 'حول TARVO' },
  hi: { title: 'TARVO के बारे में' },
  zh: { title: '关于 TARVO' },
  ja: { title: 'TARVO について' },
  ko: { title: 'TARVO 정보' },
  nl: { title: 'OVER TARVO' },
  pl: { title: 'O TARVO' },
};

// App menu labels in item order: help, install guide, memory settings, lock app, terms, privacy, about.
window.menuCopy = {
  en: ['HELP', 'INSTALL GUIDE', 'RAM SETTINGS', 'LOCK APP', 'TERMS', 'PRIVACY', 'ABOUT'],
  rs: ['POMOĆ', 'INSTALACIJA', 'RAM PODEŠAVANJE', 'ZAKLJUČAJ APP', 'USLOVI', 'PRIVATNOST', 'O APLIKACIJI'],
  de: ['HILFE', 'INSTALLATION', 'RAM EINSTELLEN', 'APP SPERREN', 'BEDINGUNGEN', 'DATENSCHUTZ', 'INFO'],
  fr: ['AIDE', 'INSTALLATION', 'RÉGLAGES RAM', 'VERROUILLER', 'CONDITIONS', 'CONFIDENTIALITÉ', 'À PROPOS'],
  it: ['AIUTO', 'INSTALLAZIONE', 'IMPOSTAZIONI RAM', 'BLOCCA APP', 'TERMINI', 'PRIVACY', 'INFO'],
  es: ['AYUDA', 'INSTALACIÓN', 'AJUSTES DE RAM', 'BLOQUEAR APP', 'TÉRMINOS', 'PRIVACIDAD', 'ACERCA DE'],
  pt: ['AJUDA', 'INSTALAÇÃO', 'DEFINIÇÕES DE RAM', 'BLOQUEAR APP', 'TERMOS', 'PRIVACIDADE', 'SOBRE'],
  ru: ['ПОМОЩЬ', 'УСТАНОВКА', 'НАСТРОЙКИ RAM', 'ЗАБЛОКИРОВАТЬ', 'УСЛОВИЯ', 'КОНФИДЕНЦИАЛЬНОСТЬ', 'О ПРОГРАММЕ'],
  tr: ['YARDIM', 'KURULUM', 'RAM AYARLARI', 'UYGULAMAYI KİLİTLE', 'KOŞULLAR', 'GİZLİLİK', 'HAKKINDA'],
  el: ['ΒΟΗΘΕΙΑ', 'ΕΓΚΑΤΑΣΤΑΣΗ', 'ΡΥΘΜΙΣΕΙΣ RAM', 'ΚΛΕΙΔΩΜΑ', 'ΟΡΟΙ', 'ΑΠΟΡΡΗΤΟ', 'ΠΛΗΡΟΦΟΡΙΕΣ'],
  ar: ['مساعدة', 'دليل التثبيت', 'إعدادات الذاكرة', 'قفل التطبيق', 'الشروط', 'الخصوصية', 'حول'],
  hi: ['सहायता', 'इंस्टॉल गाइड', 'RAM सेटिंग्स', 'ऐप लॉक करें', 'शर्तें', 'गोपनीयता', 'परिचय'],
  zh: ['帮助', '安装指南', '内存设置', '锁定应用', '条款', '隐私', '关于'],
  ja: ['ヘルプ', 'インストールガイド', 'RAM 設定', 'アプリをロック', '利用規約', 'プライバシー', '概要'],
  ko: ['도움말', '설치 안내', 'RAM 설정', '앱 잠금', '약관', '개인정보', '정보'],
  nl: ['HELP', 'INSTALLATIE', 'RAM-INSTELLINGEN', 'APP VERGRENDELEN', 'VOORWAARDEN', 'PRIVACY', 'OVER'],
  pl: ['POMOC', 'INSTALACJA', 'USTAWIENIA RAM', 'ZABLOKUJ APLIKACJĘ', 'WARUNKI', 'PRYWATNOŚĆ', 'O APLIKACJI'],
};

// Terms gate texts. Languages other than these two show the English set with their own notice.
const termsGateCopy = {
  en: {
    title: 'TERMS OF USE',
    text:
      'Before using Tarvo, accept the Terms of Use and Privacy Policy.\n\n' +
      'Tarvo is for lawful privacy, safer storage and controlled sharing. It is not authorized for ' +
      'criminal activity, unlawful concealment, illegal content, unauthorized access or misuse.',
    accept: 'I have read and accept the Terms of Use and Privacy Policy.',
    note: 'English is the authoritative language. You can view the full Terms before accepting.',
    view: 'VIEW TERMS',
    button: 'ACCEPT',
    required: 'Please tick the checkbox to accept the Terms.',
  },
  rs: {
    title: 'USLOVI KORIŠĆENJA',
    text:
      'Prije korišćenja Tarvo aplikacije prihvatite Uslove korišćenja i Privacy Policy.\n\n' +
      'Tarvo je za zakonitu privatnost, sigurnije čuvanje i kontrolisano dijeljenje. Nije odobren za ' +
      'kriminalne aktivnosti, nezakonito prikrivanje, nezakonit sadržaj, neovlašćen pristup ili zloupotrebu.',
    accept: 'Pročitao/la sam i prihvatam Uslove korišćenja i Politiku privatnosti.',
    note: 'Mjerodavna verzija jezika je engleski. Puni tekst Uslova možete otvoriti prije prihvatanja.',
    view: 'OTVORI USLOVE',
    button: 'PRIHVATAM',
    required: 'Označite polje da prihvatite Uslove.',
  },
};
