// English documents. The authoritative-language section is put in front of each when the
// document tables are built; every other section is [title, body], plain text.
const guideDocsEn = {
  help: {
    title: 'TARVO HELP',
    intro:
      'Tarvo locks and unlocks text and files on your own computer. Encryption and decryption happen ' +
      'locally, on this device, and you decide what to lock, unlock, copy, save or open.',
    sections: [
      [
        '1. First page: password',
        'The password you enter here locks and unlocks your content. Tarvo keeps it only in the ' +
          'password field while you work: it does not save it anywhere, does not write it into reports ' +
          'and cannot recover a forgotten password. Without the right password, protected content ' +
          'stays locked for good.',
      ],
      [
        '2. Second page: clean choice',
        'Choose LOCK for ordinary text and files, UNLOCK for text or TXT packages that Tarvo ' +
          'protected. Every way back to this choice (START, START OVER, or BACK on the input page of ' +
          'a narrow window) clears the work session, and so does every press on a mode card: ' +
          'messages, attached files and results leave the page, and only the password stays in its ' +
          'field.',
      ],
      [
        '3. Lock mode',
        'Type or paste a message, press ATTACH to pick files in the file dialog, then press LOCK. ' +
          'The message becomes protected text that begins with TARVO-TEXT-V1: and is shown in the ' +
          'message field, ready to COPY. Each file is saved as a protected TXT package ' +
          '(enc_<name>_v3.txt) in the encrypted folder; a package is plain text, so it passes ' +
          'through mail and chat programs that refuse other attachments. The Android version can ' +
          'also take a photo or record a video; this desktop window attaches files.',
      ],
      [
        '4. Unlock mode',
        'Use UNLOCK only for content that Tarvo protected: paste the protected text into the message ' +
          'field, attach the protected TXT packages, then press UNLOCK. Restored files are saved in ' +
          'the decrypted folder under their original names, with a number added when a name is taken. ' +
          'With a wrong password or damaged data ' +
          'Tarvo shows an error, and nothing that fails its check is unlocked. A file that fails can ' +
          'leave an empty or partly restored file in the decrypted folder; Tarvo never deletes files, ' +
          'so remove it yourself.',
      ],
      [
        '5. Files, preview and sharing',
        'On Android, SHARE uses the system share sheet. In this desktop window direct sharing is ' +
          'hidden, because sharing between programs does not work reliably for every target. Use ' +
          'COPY for protected text. Every result is saved on its own in Documents/Tarvo under your ' +
          'home folder: files in encrypted or decrypted, the text result (TARVO_TEXT_RESULT.txt) in ' +
          'text and the session report in reports; send them on from there. The folder button opens ' +
          'the folder of the current mode, REPORT shows the session report, and a result in the ' +
          'viewer opens in its default program on your desktop.',
      ],
      [
        '6. Memory and large files',
        'The memory guard (RAM SETTINGS in the menu: AUTO, 1 GB, 2 GB or 4 GB) refuses a run whose ' +
          'work inside the window would exceed its limit, so the window does not run out of memory. ' +
          'Attached files never pass through the window: the native side encrypts or decrypts them ' +
          'block by block, 10 MiB at a time, on a background thread with live progress, so even very ' +
          'large files need little memory. The Android version has its own native processing for ' +
          'large files. The footer shows the limit and the current IN and OUT sizes.',
      ],
      [
        '7. Sessions and safety',
        'PANIC, Exit, Start over and Back clean the working data as the current screen requires. ' +
          'PANIC (the Tarvo logo) clears everything, the password included, and returns to the first ' +
          'page; EXIT asks first and then does the same; START OVER and BACK clear the work, keep the ' +
          'password and return to the mode choice; LOCK APP only empties the password field and ' +
          'shows the first page, and the next START clears the work. Clearing affects the window ' +
          'only: files already saved in Documents/Tarvo stay, and a file job that is running ' +
          'finishes. Never send your password, a PIN, original files or an unprotected message.',
      ],
    ],
  },

  install: {
    title: 'INSTALL GUIDE',
    intro:
      'A first-start guide for installing Tarvo on a Linux desktop. Locking and unlocking work ' +
      'offline; the Internet is needed only to install Tarvo and the packages it needs, and to send ' +
      'content that is already protected through other programs.',
    sections: [
      [
        '1. Install',
        'Install Tarvo only from its official source. Tarvo reaches a Linux desktop in one of two ' +
          'ways. The Tarvo package (tarvo_<version>_amd64.deb), installed with your package manager ' +
          '(for example sudo apt install ./tarvo_<version>_amd64.deb), brings along the libraries ' +
          'it needs; Tarvo then appears in your desktop\'s menu and starts from a terminal as ' +
          'tarvo. From a source checkout, scripts/run installs the Debian packages that building ' +
          'needs (GTK 3, WebKitGTK 4.1, OpenSSL and the build tools), builds the program and starts ' +
          'it; scripts/test builds it and runs every test. After the first build the program is ' +
          'build/src/tarvo and can be started directly. On Android, install only the official Tarvo ' +
          'APK from a trusted source, and go past the warning about unknown sources only when you ' +
          'are sure the APK is official.',
      ],
      [
        '2. First start',
        'Start Tarvo from the desktop\'s menu, with tarvo in a terminal or, in a source checkout, ' +
          'with scripts/run. Read and accept the Terms of Use and Privacy Policy, choose your ' +
          'language and enter your password, then press START.',
      ],
      [
        '3. Android permissions',
        'On Android, allow file, photo or video access only when you start that action yourself: ' +
          'Tarvo asks for access when you attach, photograph or record. The desktop program asks for ' +
          'no permissions. It reads only the files you choose in its file dialog, which opens in ' +
          'your Downloads folder, and writes files only into Documents/Tarvo.',
      ],
      [
        '4. Password rule',
        'Your password is never sent to Tarvo\'s makers or to anyone else, and it is not written into ' +
          'reports. Without it, protected content cannot be recovered, so keep it somewhere safe.',
      ],
      [
        '5. Offline protection',
        'Encryption and decryption run on this computer. Original files, the password and plain text ' +
          'are not uploaded while locking or unlocking: Tarvo makes no network connections at all.',
      ],
    ],
  },

  about: {
    title: 'ABOUT TARVO',
    intro: 'Tarvo is a privacy tool for protecting text and files with a password before you store or share them.',
    sections: [
      [
        'Purpose',
        'Tarvo serves lawful privacy, safer storage and controlled sharing of legitimate personal, ' +
          'business and sensitive information.',
      ],
      [
        'How it works',
        'You enter a password; Tarvo applies modern cryptographic parameters on its own: a fresh ' +
          'random salt, key derivation with PBKDF2-HMAC-SHA256 over 300,000 iterations and AES-256-GCM ' +
          'authenticated encryption. Files are sealed in blocks of 10 MiB, each with its own nonce, ' +
          'and the package ends with a SHA-256 checksum. The same password is needed to unlock.',
      ],
      [
        'Privacy',
        'Tarvo needs no Internet for encryption or decryption and makes no network connections. It ' +
          'keeps nothing online; the only thing it remembers between starts is your acceptance of ' +
          'the Terms.',
      ],
      [
        'Responsible use',
        'Tarvo is not meant to hide, enable or perform unlawful acts. You answer for the content you ' +
          'lock, store or share and for obeying the law. The creators accept no responsibility for ' +
          'misuse, illegal exchange of content or use against the purpose of the app.',
      ],
      [
        'Security rule',
        'Protected data cannot be recovered without the correct password. Never send your password, ' +
          'a PIN, original files, private keys or unprotected messages.',
      ],
    ],
  },

  terms: {
    title: 'TERMS OF USE',
    intro:
      'These Terms govern access to and use of Tarvo. By installing, opening or using the app you ' +
      'accept these Terms and the Privacy Policy.',
    sections: [
      [
        '1. Acceptance',
        'You may use Tarvo only after reading and accepting these Terms and the Privacy Policy. If you ' +
          'do not agree, do not use Tarvo. When the version of the Terms changes, Tarvo may ask you to ' +
          'accept them again.',
      ],
      [
        '2. What Tarvo is',
        'Tarvo is an offline-first privacy and file protection tool that locks text and files locally ' +
          'on your device. Your content, password, PIN and private keys never need to be sent to the ' +
          'developer for encryption or decryption.',
      ],
      [
        '3. Lawful purpose',
        'Tarvo is provided for lawful privacy, safer storage and controlled sharing of legitimate ' +
          'information. It is not designed or authorized for crime, unlawful concealment, evading ' +
          'legal duties, unauthorized access, distributing illegal content or any other misuse.',
      ],
      [
        '4. User responsibility',
        'You alone are responsible for your content, the password you choose, your backups, the ' +
          'security of your device and obeying the law. Lost passwords cannot be recovered.',
      ],
      [
        '5. Prohibited use',
        'Do not use Tarvo for illegal activity, fraud, threats, extortion, malware, stolen data, ' +
          'unauthorized access to systems, illegal content, violating the rights of others, or ' +
          'breaking sanctions or export-control rules.',
      ],
      [
        '6. Privacy and permissions',
        'Tarvo asks for access to files, photos, video or sharing only when you start such an action; ' +
          'on the desktop it reads only the files you choose in its file dialog. Encryption and ' +
          'decryption are local.',
      ],
      [
        '7. No unlawful-use warranty',
        'The developer neither approves of nor answers for misuse, unlawful exchange of content, ' +
          'illegal acts, user content, user mistakes, weak passwords, compromised devices or use ' +
          'against the purpose of the app.',
      ],
      [
        '8. No absolute security',
        'Tarvo improves privacy and protection, but no software can guarantee absolute security. ' +
          'Compromised devices, malicious apps, operating-system bugs, user behaviour and weak ' +
          'passwords remain risks.',
      ],
      [
        '9. Limitation of liability',
        'As far as the law permits, Tarvo comes with no warranty of uninterrupted operation, of ' +
          'fitness for an unlawful purpose, of recovery of lost data or of prevention of all damage. ' +
          'You remain responsible for your backups and for lawful use.',
      ],
    ],
  },

  privacy: {
    title: 'PRIVACY POLICY',
    intro:
      'What Tarvo does and does not process. English is the authoritative language; translations are ' +
      'provided for convenience.',
    sections: [
      [
        '1. Offline core',
        'Tarvo collects nothing. It needs no original messages, original files, decrypted files, ' +
          'passwords, PINs, private keys or unprotected content to encrypt and decrypt locally, and ' +
          'none of them leaves your device; Tarvo keeps nothing online. The one record it keeps ' +
          'between starts is your acceptance of the Terms (the Terms version, the interface language ' +
          'and the time of acceptance), in the local storage of the program on this device. What you ' +
          'create are files in Documents/Tarvo under your home folder (encrypted, decrypted, text and ' +
          'reports); a session report lists the names and sizes of the processed files and the ' +
          'settings used, never a password, key or content. These files are yours to keep or delete.',
      ],
      [
        '2. Android permissions',
        'On Android, file, photo, video and sharing permissions are requested only when you start ' +
          'such an action, and serve only to select, lock, unlock, save or share content you chose. ' +
          'The desktop program needs no permissions: it opens only the files you pick and writes ' +
          'files only into Documents/Tarvo.',
      ],
      [
        '3. What not to send',
        'Do not send passwords, PINs, private keys, original files or unprotected sensitive content ' +
          'by e-mail or in support messages.',
      ],
      [
        '4. User rights',
        'Depending on your country, you may have the rights of access, correction, deletion, ' +
          'objection, portability, withdrawal of consent and complaint to a supervisory authority.',
      ],
    ],
  },
};
