// Ex-Yu documents, the same sections in the same order as the English ones.
const guideDocsRs = {
  help: {
    title: 'TARVO POMOĆ',
    intro:
      'Tarvo zaključava i otključava tekst i fajlove na vašem računaru. Šifrovanje i dešifrovanje se ' +
      'odvijaju lokalno, na ovom uređaju, a vi odlučujete šta ćete zaključati, otključati, kopirati, ' +
      'sačuvati ili otvoriti.',
    sections: [
      [
        '1. Prva strana: lozinka',
        'Lozinka koju ovdje unesete zaključava i otključava vaš sadržaj. Tarvo je drži samo u polju za ' +
          'lozinku dok radite: nigdje je ne čuva, ne upisuje je u izvještaje i ne može vratiti ' +
          'zaboravljenu lozinku. Bez ispravne lozinke zaštićeni sadržaj ostaje zaključan zauvijek.',
      ],
      [
        '2. Druga strana: čist izbor',
        'Režim zaključavanja je za običan tekst i fajlove, režim otključavanja za tekst ili TXT pakete ' +
          'koje je zaštitio Tarvo. Svaki povratak na ovaj izbor (početak, novi početak ili Nazad na ' +
          'strani unosa u uskom prozoru) briše radnu sesiju, kao i svaki pritisak na karticu režima: ' +
          'poruke, priloženi fajlovi i rezultati nestaju iz prozora, a u svom polju ostaje samo ' +
          'lozinka.',
      ],
      [
        '3. Režim zaključavanja',
        'Upišite ili zalijepite poruku, priložite fajlove iz dijaloga za izbor fajlova i pokrenite ' +
          'zaključavanje. Poruka postaje zaštićen tekst koji počinje sa TARVO-TEXT-V1: i prikazuje se ' +
          'u polju poruke, spreman za kopiranje. Svaki fajl se čuva kao zaštićeni TXT paket ' +
          '(enc_<ime>_v3.txt) u folderu encrypted; paket je običan tekst, pa prolazi kroz programe za ' +
          'poštu i dopisivanje koji odbijaju druge priloge. Android verzija može i da snimi ' +
          'fotografiju ili video; ovaj desktop prozor prilaže fajlove.',
      ],
      [
        '4. Režim otključavanja',
        'Otključavanje koristite samo za sadržaj koji je zaštitio Tarvo: zalijepite zaštićeni tekst u ' +
          'polje poruke, priložite zaštićene TXT pakete i pokrenite otključavanje. Vraćeni fajlovi se ' +
          'čuvaju u folderu decrypted pod svojim izvornim imenima, uz broj kad je ime zauzeto. Sa ' +
          'pogrešnom lozinkom ili oštećenim ' +
          'podacima Tarvo prikazuje grešku i ništa što ne prođe provjeru se ne otključava. Fajl koji ' +
          'ne uspije može ostaviti prazan ili djelimično vraćen fajl u folderu decrypted; Tarvo nikad ' +
          'ne briše fajlove, pa takav fajl uklonite sami.',
      ],
      [
        '5. Fajlovi, pregled i dijeljenje',
        'Na Androidu dijeljenje koristi sistemski meni za dijeljenje. U ovom desktop prozoru direktno ' +
          'dijeljenje je skriveno, jer dijeljenje između programa ne radi pouzdano za svako odredište. ' +
          'Zaštićeni tekst kopirajte. Svaki rezultat se sam čuva u Documents/Tarvo u vašem kućnom ' +
          'folderu: fajlovi u encrypted ili decrypted, tekstualni rezultat (TARVO_TEXT_RESULT.txt) u ' +
          'text, a izvještaj sesije u reports; odatle ih šaljete dalje. Dugme foldera otvara folder ' +
          'trenutnog režima, REPORT prikazuje izvještaj sesije, a rezultat u pregledniku se otvara u ' +
          'svom podrazumijevanom programu na vašem računaru.',
      ],
      [
        '6. Memorija i veliki fajlovi',
        'Čuvar memorije (RAM PODEŠAVANJE u meniju: AUTO, 1 GB, 2 GB ili 4 GB) odbija obradu čiji bi ' +
          'rad unutar prozora prešao njegovo ograničenje, da prozoru ne ponestane memorije. Priloženi ' +
          'fajlovi nikad ne prolaze kroz prozor: izvorni dio programa ih šifruje ili dešifruje blok po ' +
          'blok, po 10 MiB, u pozadini uz prikaz napretka, pa i vrlo veliki fajlovi traže malo ' +
          'memorije. Android verzija ima svoju izvornu obradu velikih fajlova. Podnožje prikazuje ' +
          'ograničenje i trenutne veličine IN i OUT.',
      ],
      [
        '7. Sesije i sigurnost',
        'PANIC, izlaz, novi početak i Nazad čiste radne podatke onako kako trenutni ekran traži. ' +
          'PANIC (Tarvo logo) briše sve, uključujući lozinku, i vraća na prvu stranu; izlaz prvo pita, a ' +
          'zatim radi isto; novi početak i Nazad brišu rad, zadržavaju lozinku i vraćaju na izbor ' +
          'režima; ZAKLJUČAJ APP samo prazni polje za lozinku i prikazuje prvu stranu, a sljedeći ' +
          'početak briše rad. Brisanje se tiče samo prozora: fajlovi već sačuvani u Documents/Tarvo ' +
          'ostaju, a obrada fajla koja je u toku se završava. Nikad ne šaljite lozinku, PIN, originalne ' +
          'fajlove ili nezaštićenu poruku.',
      ],
    ],
  },

  install: {
    title: 'UPUTSTVO ZA INSTALACIJU',
    intro:
      'Vodič za instalaciju i prvo pokretanje Tarvo aplikacije na Linux računaru. Zaključavanje i ' +
      'otključavanje rade offline; internet je potreban samo da se instaliraju Tarvo i paketi koji ' +
      'su mu potrebni i da se već zaštićen sadržaj pošalje preko drugih programa.',
    sections: [
      [
        '1. Instalacija',
        'Instalirajte Tarvo samo iz njegovog zvaničnog izvora. Tarvo na Linux računar stiže na jedan ' +
          'od dva načina. Tarvo paket (tarvo_<verzija>_amd64.deb), instaliran upraviteljem paketa ' +
          '(na primjer sudo apt install ./tarvo_<verzija>_amd64.deb), donosi biblioteke koje su mu ' +
          'potrebne; Tarvo se tada nalazi u meniju vašeg radnog okruženja i pokreće se iz terminala ' +
          'kao tarvo. U folderu izvornog koda scripts/run instalira Debian pakete potrebne za ' +
          'izgradnju (GTK 3, WebKitGTK 4.1, OpenSSL i alate za izgradnju), gradi program i pokreće ' +
          'ga; scripts/test ga gradi i pokreće sve testove. Nakon prve izgradnje program je ' +
          'build/src/tarvo i može se pokretati direktno. Na Androidu instalirajte samo zvanični ' +
          'Tarvo APK iz pouzdanog izvora, a upozorenje o nepoznatim izvorima preskočite samo kad ste ' +
          'sigurni da je APK zvaničan.',
      ],
      [
        '2. Prvo pokretanje',
        'Pokrenite Tarvo iz menija radnog okruženja, komandom tarvo u terminalu ili, u folderu ' +
          'izvornog koda, sa scripts/run. Pročitajte i prihvatite Uslove korišćenja i Politiku ' +
          'privatnosti, izaberite jezik, unesite lozinku i pritisnite dugme za početak.',
      ],
      [
        '3. Android dozvole',
        'Na Androidu dozvolite pristup fajlovima, fotografijama ili videu samo kad tu radnju sami ' +
          'pokrenete: Tarvo traži pristup kad prilažete, fotografišete ili snimate. Desktop program ne ' +
          'traži nikakve dozvole. Čita samo fajlove koje izaberete u njegovom dijalogu, koji se otvara ' +
          'u vašem folderu Downloads, a fajlove upisuje samo u Documents/Tarvo.',
      ],
      [
        '4. Pravilo lozinke',
        'Vaša lozinka se nikad ne šalje autorima Tarvo aplikacije niti bilo kome drugom i ne upisuje ' +
          'se u izvještaje. Bez nje se zaštićeni sadržaj ne može vratiti, zato je čuvajte na sigurnom ' +
          'mjestu.',
      ],
      [
        '5. Zaštita bez interneta',
        'Šifrovanje i dešifrovanje se odvijaju na ovom računaru. Originalni fajlovi, lozinka i običan ' +
          'tekst se nikud ne šalju tokom zaključavanja ili otključavanja: Tarvo ne uspostavlja nikakve ' +
          'mrežne veze.',
      ],
    ],
  },

  about: {
    title: 'O TARVO APLIKACIJI',
    intro: 'Tarvo je alat za privatnost koji lozinkom štiti tekst i fajlove prije nego što ih sačuvate ili podijelite.',
    sections: [
      [
        'Namjena',
        'Tarvo služi zakonitoj privatnosti, sigurnijem čuvanju i kontrolisanom dijeljenju legitimnih ' +
          'ličnih, poslovnih i osjetljivih informacija.',
      ],
      [
        'Kako radi',
        'Vi unosite lozinku; Tarvo sam primjenjuje savremene kriptografske parametre: novu nasumičnu ' +
          'so (salt), izvođenje ključa sa PBKDF2-HMAC-SHA256 kroz 300.000 iteracija i AES-256-GCM ' +
          'šifrovanje sa provjerom autentičnosti. Fajlovi se zapečaćuju u blokovima od 10 MiB, svaki ' +
          'sa svojim nonce brojem, a paket se završava SHA-256 kontrolnim zbirom. Za otključavanje je ' +
          'potrebna ista lozinka.',
      ],
      [
        'Privatnost',
        'Tarvo ne treba internet za šifrovanje ni dešifrovanje i ne uspostavlja mrežne veze. Ništa ne ' +
          'čuva na internetu; jedino što pamti između pokretanja je vaše prihvatanje Uslova.',
      ],
      [
        'Odgovorna upotreba',
        'Tarvo nije namijenjen skrivanju, omogućavanju ili izvršenju nezakonitih radnji. Vi odgovarate ' +
          'za sadržaj koji zaključate, sačuvate ili podijelite i za poštovanje zakona. Autori ne ' +
          'preuzimaju odgovornost za zloupotrebu, nezakonitu razmjenu sadržaja ili upotrebu protivnu ' +
          'namjeni aplikacije.',
      ],
      [
        'Sigurnosno pravilo',
        'Zaštićeni podaci se ne mogu vratiti bez ispravne lozinke. Nikad ne šaljite lozinku, PIN, ' +
          'originalne fajlove, privatne ključeve ili nezaštićene poruke.',
      ],
    ],
  },

  terms: {
    title: 'USLOVI KORIŠĆENJA',
    intro:
      'Ovi Uslovi uređuju pristup Tarvo aplikaciji i njeno korišćenje. Instaliranjem, otvaranjem ili ' +
      'korišćenjem aplikacije prihvatate ove Uslove i Politiku privatnosti.',
    sections: [
      [
        '1. Prihvatanje',
        'Tarvo smijete koristiti tek kad pročitate i prihvatite ove Uslove i Politiku privatnosti. Ako ' +
          'se ne slažete, nemojte koristiti Tarvo. Kad se verzija Uslova promijeni, Tarvo vas može ' +
          'ponovo tražiti da ih prihvatite.',
      ],
      [
        '2. Šta je Tarvo',
        'Tarvo je alat za privatnost i zaštitu fajlova koji prvenstveno radi bez interneta i koji ' +
          'lokalno, na vašem uređaju, zaključava tekst i fajlove. Vaš sadržaj, lozinku, PIN i privatne ' +
          'ključeve nikad ne morate slati programeru radi šifrovanja ili dešifrovanja.',
      ],
      [
        '3. Zakonita svrha',
        'Tarvo je namijenjen zakonitoj privatnosti, sigurnijem čuvanju i kontrolisanom dijeljenju ' +
          'legitimnih informacija. Nije dizajniran niti odobren za kriminal, nezakonito prikrivanje, ' +
          'izbjegavanje zakonskih obaveza, neovlašćen pristup, širenje nezakonitog sadržaja ili bilo ' +
          'kakvu drugu zloupotrebu.',
      ],
      [
        '4. Odgovornost korisnika',
        'Samo vi odgovarate za svoj sadržaj, lozinku koju izaberete, rezervne kopije, sigurnost svog ' +
          'uređaja i poštovanje zakona. Izgubljene lozinke se ne mogu vratiti.',
      ],
      [
        '5. Zabranjena upotreba',
        'Ne koristite Tarvo za nezakonite aktivnosti, prevaru, prijetnje, iznudu, zlonamjerni softver, ' +
          'ukradene podatke, neovlašćen pristup sistemima, nezakonit sadržaj, kršenje prava drugih ni ' +
          'za kršenje sankcija i pravila o kontroli izvoza.',
      ],
      [
        '6. Privatnost i dozvole',
        'Tarvo traži pristup fajlovima, fotografijama, videu ili dijeljenju samo kad pokrenete takvu ' +
          'radnju; na računaru čita samo fajlove koje izaberete u njegovom dijalogu. Šifrovanje i ' +
          'dešifrovanje su lokalni.',
      ],
      [
        '7. Bez garancije za nezakonitu upotrebu',
        'Programer niti odobrava niti odgovara za zloupotrebu, nezakonitu razmjenu sadržaja, ' +
          'nezakonite radnje, sadržaj korisnika, greške korisnika, slabe lozinke, kompromitovane ' +
          'uređaje ili upotrebu protivnu namjeni aplikacije.',
      ],
      [
        '8. Nema apsolutne sigurnosti',
        'Tarvo poboljšava privatnost i zaštitu, ali nijedan softver ne može garantovati apsolutnu ' +
          'sigurnost. Kompromitovani uređaji, zlonamjerne aplikacije, greške operativnog sistema, ' +
          'ponašanje korisnika i slabe lozinke ostaju rizici.',
      ],
      [
        '9. Ograničenje odgovornosti',
        'U mjeri u kojoj zakon dozvoljava, Tarvo se daje bez garancije neprekidnog rada, podobnosti za ' +
          'nezakonitu svrhu, vraćanja izgubljenih podataka ili sprečavanja svake štete. Vi ostajete ' +
          'odgovorni za svoje rezervne kopije i za zakonitu upotrebu.',
      ],
    ],
  },

  privacy: {
    title: 'POLITIKA PRIVATNOSTI',
    intro:
      'Šta Tarvo obrađuje, a šta ne. Mjerodavni jezik je engleski; prevodi su dati radi lakšeg ' +
      'korišćenja.',
    sections: [
      [
        '1. Osnova bez interneta',
        'Tarvo ništa ne prikuplja. Za lokalno šifrovanje i dešifrovanje ne trebaju mu originalne ' +
          'poruke, originalni fajlovi, dešifrovani fajlovi, lozinke, PIN-ovi, privatni ključevi ni ' +
          'nezaštićen sadržaj, i ništa od toga ne napušta vaš uređaj; Tarvo ništa ne čuva na ' +
          'internetu. Jedini zapis koji čuva između pokretanja je vaše prihvatanje Uslova (verzija ' +
          'Uslova, jezik interfejsa i vrijeme prihvatanja), u lokalnoj memoriji programa na ovom ' +
          'uređaju. Ono što stvorite su fajlovi u Documents/Tarvo u vašem kućnom folderu (encrypted, ' +
          'decrypted, text i reports); izvještaj sesije navodi imena i veličine obrađenih fajlova i ' +
          'korišćena podešavanja, nikad lozinku, ključ ili sadržaj. Te fajlove možete zadržati ili ' +
          'obrisati.',
      ],
      [
        '2. Android dozvole',
        'Na Androidu se dozvole za fajlove, fotografije, video i dijeljenje traže samo kad pokrenete ' +
          'takvu radnju i služe samo da izaberete, zaključate, otključate, sačuvate ili podijelite ' +
          'sadržaj koji ste izabrali. Desktop program ne treba nikakve dozvole: otvara samo fajlove ' +
          'koje izaberete, a fajlove upisuje samo u Documents/Tarvo.',
      ],
      [
        '3. Šta ne slati',
        'Ne šaljite lozinke, PIN-ove, privatne ključeve, originalne fajlove ni nezaštićen osjetljiv ' +
          'sadržaj e-poštom ili u porukama podršci.',
      ],
      [
        '4. Prava korisnika',
        'Zavisno od vaše zemlje, možete imati pravo na pristup, ispravku, brisanje, prigovor, ' +
          'prenosivost, povlačenje saglasnosti i žalbu nadzornom organu.',
      ],
    ],
  },
};
