<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ" sourcelanguage="en">
<context>
    <name>BackupsCommand</name>
    <message>
        <source>list the map&apos;s backups, newest first</source>
        <translation>vypíše zálohy mapy, nejnovější první</translation>
    </message>
    <message>
        <source>Lists the backups an import left beside the game&apos;s map01.i3d, newest first, with
the time each was made and its size.
</source>
        <translation>Vypíše zálohy, které import nechal vedle map01.i3d hry, nejnovější první, s časem,
kdy která vznikla, a s její velikostí.
</translation>
    </message>
    <message>
        <source>--game needs a folder</source>
        <translation>--game potřebuje složku</translation>
    </message>
    <message>
        <source>the game folder was not found; give --game</source>
        <translation>složka hry nebyla nalezena; zadejte --game</translation>
    </message>
    <message>
        <source>%1 has no backups</source>
        <translation>%1 nemá žádné zálohy</translation>
    </message>
</context>
<context>
    <name>CheckCommand</name>
    <message>
        <source>lint a crop package without touching any map</source>
        <translation>prověří balíček plodiny, aniž by sáhl na jakoukoli mapu</translation>
    </message>
    <message>
        <source>SOURCE is a package archive (.pkx, .zip) or a folder holding an extracted package.
Prints one line per finding with the element&apos;s path; exit status 1 when there are any.
</source>
        <translation>SOURCE je archiv balíčku (.pkx, .zip) nebo složka s rozbaleným balíčkem.
Ke každému nedostatku vypíše řádek s cestou k prvku; najde-li nějaký, návratový kód je 1.
</translation>
    </message>
    <message>
        <source>--max-unpacked needs a size such as 700M or 6G</source>
        <translation>--max-unpacked potřebuje velikost, např. 700M nebo 6G</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a package archive (.pkx, .zip) or a folder</source>
        <translation>„%1“ není archiv balíčku (.pkx, .zip) ani složka</translation>
    </message>
    <message>
        <source>the archive could not be extracted</source>
        <translation>archiv se nepodařilo rozbalit</translation>
    </message>
    <message>
        <source>--game needs a folder</source>
        <translation>--game potřebuje složku</translation>
    </message>
    <message>
        <source>also read this game&apos;s map: a crop whose foliage sublayers it already has
is a finding</source>
        <translation>přečte i mapu této hry: plodina, jejíž podvrstvy porostu už mapa má,
je nedostatek</translation>
    </message>
    <message>
        <source>the most the package may unpack to (default 512M; K, M, G, T)</source>
        <translation>nejvýš kolik se balíček smí rozbalit (výchozí 512M; K, M, G, T)</translation>
    </message>
</context>
<context>
    <name>Command</name>
    <message>
        <source>Usage:</source>
        <translation>Použití:</translation>
    </message>
    <message>
        <source>Adds a crop type to an Agrimont 2009 map without the wizard&apos;s window, through the same
code the wizard runs, and helps crop authors check their packages.
</source>
        <translation>Přidá druh plodiny do mapy hry Agrimont 2009 bez okna průvodce, týmž kódem, jaký spouští
průvodce, a pomáhá autorům plodin prověřit jejich balíčky.
</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Příkazy:</translation>
    </message>
    <message>
        <source>Usage of each command:</source>
        <translation>Použití jednotlivých příkazů:</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Volby:</translation>
    </message>
    <message>
        <source>show this help, or a command&apos;s help after the command, and exit</source>
        <translation>vypíše tuto nápovědu, za příkazem nápovědu k příkazu, a skončí</translation>
    </message>
    <message>
        <source>show the version and exit</source>
        <translation>vypíše verzi a skončí</translation>
    </message>
    <message>
        <source>Exit status:
  0  success (check: no findings)
  1  failure: the work was not done (the reason is on standard error),
     or check found problems in the package
  2  usage error: unknown command or option, missing or extra arguments
  3  import: the crop was added, but something asked for was not done (a warning
     line on standard error names it)
</source>
        <translation>Návratový kód:
  0  úspěch (check: žádné nedostatky)
  1  nezdar: práce se neprovedla (důvod je na chybovém výstupu),
     nebo check našel v balíčku nedostatky
  2  chyba zadání: neznámý příkaz nebo volba, chybějící nebo přebývající argumenty
  3  import: plodina byla přidána, ale něco, oč jste žádali, se neprovedlo (řádek
     s varováním na chybovém výstupu řekne co)
</translation>
    </message>
    <message>
        <source>Environment: on Linux the game is looked for in WINEPREFIX first, then in ~/.wine and
the other Wine prefixes of the home folder (see detect --all); XDG_DATA_HOME holds the
log when the program&apos;s folder is not writable.
</source>
        <translation>Prostředí: v Linuxu se hra hledá nejdřív ve WINEPREFIX, pak v ~/.wine a v dalších
prefixech Wine v domovské složce (viz detect --all); do XDG_DATA_HOME jde deník, když
do složky programu nelze zapisovat.
</translation>
    </message>
    <message>
        <source>Try &apos;plodex-cli --help&apos; for more information.</source>
        <translation>Víc řekne „plodex-cli --help“.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>chybí příkaz</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;</source>
        <translation>neznámý příkaz „%1“</translation>
    </message>
    <message>
        <source>show this help and exit</source>
        <translation>vypíše tuto nápovědu a skončí</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be read: %2</source>
        <translation>„%1“ nelze přečíst: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; does not exist</source>
        <translation>„%1“ neexistuje</translation>
    </message>
    <message>
        <source>the log &quot;%1&quot; cannot be read: %2; nor appended to: %3</source>
        <translation>deník „%1“ nelze přečíst: %2; ani do něj připsat: %3</translation>
    </message>
    <message>
        <source>the log &quot;%1&quot; cannot be written: %2</source>
        <translation>do deníku „%1“ nelze zapisovat: %2</translation>
    </message>
    <message>
        <source>unknown option &quot;%1&quot;</source>
        <translation>neznámá volba „%1“</translation>
    </message>
    <message>
        <source>Try &apos;plodex-cli %1 --help&apos; for more information.</source>
        <translation>Víc řekne „plodex-cli %1 --help“.</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>varování: %1</translation>
    </message>
    <message>
        <source>package %1 of %2:</source>
        <translation>balíček %1 z %2:</translation>
    </message>
    <message>
        <source>; added again (--allow-duplicate)</source>
        <translation>; přidána znovu (--allow-duplicate)</translation>
    </message>
    <message>
        <source>the map has no station &quot;%1&quot;</source>
        <translation>mapa nemá výkupní místo „%1“</translation>
    </message>
    <message>
        <source>in --stations %1 the comma of &quot;%2,%3&quot; may part two stations or stand for a decimal point; for the multiplier %4 write --stations %5, or give that station a --stations of its own: --stations %2,%3 --stations %6</source>
        <translation>v --stations %1 může čárka v „%2,%3“ oddělovat dvě výkupní místa, nebo být desetinnou čárkou; pro násobek %4 napište --stations %5, nebo tomu místu dejte vlastní --stations: --stations %2,%3 --stations %6</translation>
    </message>
    <message>
        <source>empty station identifier in --stations</source>
        <translation>prázdný identifikátor výkupního místa v --stations</translation>
    </message>
    <message>
        <source>the multiplier &quot;%1&quot; of %2 in --stations is not a decimal number (digits, optionally a dot and more digits)</source>
        <translation>násobek „%1“ místa %2 v --stations není desetinné číslo (číslice, případně tečka a další číslice)</translation>
    </message>
    <message>
        <source>; replaced by the package&apos;s (--replace)</source>
        <translation>; nahrazuji ji plodinou z balíčku (--replace)</translation>
    </message>
    <message>
        <source>the map has no crop %1 to replace; it is added (--replace)</source>
        <translation>mapa nemá plodinu %1, kterou by šlo nahradit; přidávám ji (--replace)</translation>
    </message>
</context>
<context>
    <name>DetectCommand</name>
    <message>
        <source>print the folders the wizard&apos;s start-up finds</source>
        <translation>vypíše složky, které najde průvodce při spuštění</translation>
    </message>
    <message>
        <source>Prints one &quot;name: value&quot; line each for game (empty when the game was not found), mods,
temp, log and data (the folder holding &quot;.grle&quot;, &quot;.mod&quot; and &quot;.pkx&quot;), and under Wine
the prefix where the game was found.
</source>
        <translation>Vypíše po jednom řádku „název: hodnota“ pro game (složka hry, prázdná, když hra nebyla
nalezena), mods, temp, log a data (složka s „.grle“, „.mod“ a „.pkx“) a pod Wine
prefix, ve kterém se hra našla.
</translation>
    </message>
    <message>
        <source>list every game found, one per line with its Wine prefix, in the order of
the search (start-up takes the first)</source>
        <translation>vypíše každou nalezenou hru na jeden řádek s jejím prefixem Wine, v pořadí
hledání (při spuštění se vezme první)</translation>
    </message>
</context>
<context>
    <name>ExtractCommand</name>
    <message>
        <source>unpack a ZIP archive as the extraction page does</source>
        <translation>rozbalí archiv ZIP stejně jako stránka rozbalení v průvodci</translation>
    </message>
    <message>
        <source>Empties DIR first, then extracts ARCHIVE into it, logging to FILE (default plodex.log).
The archive must fit in the free space of DIR&apos;s disk; --max-unpacked SIZE (K, M, G, T)
bounds it further, as import and check do for packages.
</source>
        <translation>Nejdřív vyprázdní DIR, pak do ní rozbalí ARCHIVE a zapisuje do deníku FILE (výchozí
plodex.log). Archiv se musí vejít na volné místo disku složky DIR; --max-unpacked SIZE
(K, M, G, T) ho omezí víc, jako to import a check dělají s balíčky.
</translation>
    </message>
    <message>
        <source>the log file (default: the wizard&apos;s plodex.log)</source>
        <translation>soubor deníku (výchozí: plodex.log průvodce)</translation>
    </message>
    <message>
        <source>the most the archive may unpack to (default: no bound but the disk&apos;s free space)</source>
        <translation>nejvýš kolik se archiv smí rozbalit (výchozí: jen volné místo na disku)</translation>
    </message>
    <message>
        <source>--log needs a file name</source>
        <translation>--log potřebuje název souboru</translation>
    </message>
    <message>
        <source>--max-unpacked needs a size such as 700M or 6G</source>
        <translation>--max-unpacked potřebuje velikost, např. 700M nebo 6G</translation>
    </message>
    <message>
        <source>expected ARCHIVE and DIR</source>
        <translation>očekává se ARCHIVE a DIR</translation>
    </message>
    <message>
        <source>%1 is not a ZIP archive</source>
        <translation>%1 není archiv ZIP</translation>
    </message>
    <message>
        <source>the log &quot;%1&quot; is not a regular file</source>
        <translation>deník „%1“ není obyčejný soubor</translation>
    </message>
    <message>
        <source>%1: the folder %2 is in use</source>
        <translation>%1: složka %2 se právě používá</translation>
    </message>
    <message>
        <source>%1 is not a ZIP archive or cannot be opened</source>
        <translation>%1 není archiv ZIP nebo ho nelze otevřít</translation>
    </message>
</context>
<context>
    <name>FormatCommand</name>
    <message>
        <source>read the map IN and write it to OUT in the game&apos;s own form</source>
        <translation>načte mapu IN a zapíše ji do OUT tak, jak ji zapisuje hra</translation>
    </message>
    <message>
        <source>OUT may be IN. The map is checked while it is read; a broken map gives exit status 1.
</source>
        <translation>OUT smí být IN. Mapa se při čtení kontroluje; poškozená mapa dá návratový kód 1.
</translation>
    </message>
</context>
<context>
    <name>GameCommand</name>
    <message>
        <source>give either --game or MAP</source>
        <translation>zadejte buď --game, nebo MAP</translation>
    </message>
    <message>
        <source>--game needs a folder</source>
        <translation>--game potřebuje složku</translation>
    </message>
    <message>
        <source>the game folder was not found; give --game or MAP</source>
        <translation>složka hry nebyla nalezena; zadejte --game nebo MAP</translation>
    </message>
    <message>
        <source>the game folder (default: the one start-up finds)</source>
        <translation>složka hry (výchozí: ta, kterou najde spuštění)</translation>
    </message>
</context>
<context>
    <name>ImportCommand</name>
    <message>
        <source>add the crops of packages to the game&apos;s map, as the wizard does</source>
        <translation>přidá plodiny z balíčků do mapy hry, stejně jako průvodce</translation>
    </message>
    <message>
        <source>the game&apos;s mods folder (default: the one start-up finds)</source>
        <translation>složka s MODy hry (výchozí: ta, kterou najde spuštění)</translation>
    </message>
    <message>
        <source>the temporary folder; it is emptied (default: as start-up finds it)</source>
        <translation>dočasná složka; vyprázdní se (výchozí: ta, kterou najde spuštění)</translation>
    </message>
    <message>
        <source>the log file (default: the wizard&apos;s plodex.log)</source>
        <translation>soubor deníku (výchozí: plodex.log průvodce)</translation>
    </message>
    <message>
        <source>do not back up map01.i3d before changing it</source>
        <translation>nezazálohuje map01.i3d před změnou</translation>
    </message>
    <message>
        <source>do not copy the price-display mod into the mods folder</source>
        <translation>nenakopíruje MOD pro zobrazení cen do složky s MODy</translation>
    </message>
    <message>
        <source>all: tick every sale station with the package&apos;s price (default)
none: tick no sale station
LIST: tick only the listed stations: identifiers separated by commas,
each optionally followed by =MULT to set its multiplier (a decimal
number such as 1.5); an identifier the map lacks is a usage error.
A LIST of one station may write its multiplier with a decimal comma
(StationMill=1,3 is 1.3); in a longer list such a comma could part two
stations and is refused. Several --stations LIST add up:
--stations StationMill=1,3 --stations StationPort=2</source>
        <translation>all: zaškrtne všechna výkupní místa s cenou z balíčku (výchozí)
none: nezaškrtne žádné výkupní místo
LIST: zaškrtne jen uvedená místa: identifikátory oddělené čárkou,
za každým případně =MULT s jeho násobkem (desetinné číslo,
např. 1.5); identifikátor, který mapa nemá, je chyba zadání.
LIST jediného místa smí napsat násobek s desetinnou čárkou
(StationMill=1,3 je 1.3); v delším seznamu by taková čárka mohla
oddělovat dvě místa a je odmítnuta. Víc --stations LIST se sčítá:
--stations StationMill=1,3 --stations StationPort=2</translation>
    </message>
    <message>
        <source>the most the package may unpack to (default 512M; K, M, G, T)</source>
        <translation>nejvýš kolik se balíček smí rozbalit (výchozí 512M; K, M, G, T)</translation>
    </message>
    <message>
        <source>add the crop even when the map already has its foliage sublayers
(without it such an import ends before anything is changed)</source>
        <translation>přidá plodinu, i když mapa už má její podvrstvy porostu
(bez této volby takový import skončí dřív, než se cokoli změní)</translation>
    </message>
    <message>
        <source>--game needs a folder</source>
        <translation>--game potřebuje složku</translation>
    </message>
    <message>
        <source>--mods needs a folder</source>
        <translation>--mods potřebuje složku</translation>
    </message>
    <message>
        <source>--log needs a file</source>
        <translation>--log potřebuje soubor</translation>
    </message>
    <message>
        <source>--temp needs a folder</source>
        <translation>--temp potřebuje složku</translation>
    </message>
    <message>
        <source>--max-unpacked needs a size such as 700M or 6G</source>
        <translation>--max-unpacked potřebuje velikost, např. 700M nebo 6G</translation>
    </message>
    <message>
        <source>--stations needs all, none or a list</source>
        <translation>--stations potřebuje all, none nebo seznam</translation>
    </message>
    <message>
        <source>--stations %1 cannot be given with another --stations</source>
        <translation>--stations %1 nelze zadat s dalším --stations</translation>
    </message>
    <message>
        <source>the station &quot;%1&quot; is listed twice in --stations</source>
        <translation>výkupní místo „%1“ je v --stations uvedeno dvakrát</translation>
    </message>
    <message>
        <source>SOURCE is missing</source>
        <translation>chybí SOURCE</translation>
    </message>
    <message>
        <source>SOURCE must be a package archive (.pkx, .zip) or a folder holding an extracted one</source>
        <translation>SOURCE musí být archiv balíčku (.pkx, .zip) nebo složka s rozbaleným balíčkem</translation>
    </message>
    <message>
        <source>the game folder was not found; give --game</source>
        <translation>složka hry nebyla nalezena; zadejte --game</translation>
    </message>
    <message>
        <source>the log &quot;%1&quot; is not a regular file</source>
        <translation>deník „%1“ není obyčejný soubor</translation>
    </message>
    <message>
        <source>--stations %1 is ambiguous: the map has a station &quot;%2&quot;; write --stations %3 for the multiplier %4, or --stations %5 --stations %2 for the two stations</source>
        <translation>--stations %1 je dvojznačné: mapa má výkupní místo „%2“; pro násobek %4 napište --stations %3, pro dvě místa --stations %5 --stations %2</translation>
    </message>
    <message>
        <source>the map has no station &quot;%1&quot; (it has: %2)</source>
        <translation>mapa nemá výkupní místo „%1“ (má: %2)</translation>
    </message>
    <message>
        <source>package %1 of %2 (%3): %4</source>
        <translation>balíček %1 z %2 (%3): %4</translation>
    </message>
    <message>
        <source>%1; nothing was changed</source>
        <translation>%1; nic se nezměnilo</translation>
    </message>
    <message>
        <source>%1: the temporary folder &quot;%2&quot; is in use</source>
        <translation>%1: dočasná složka „%2“ se právě používá</translation>
    </message>
    <message>
        <source>%1: the map &quot;%2&quot; is being changed</source>
        <translation>%1: mapa „%2“ se právě mění</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file or folder; left out</source>
        <translation>„%1“ není obyčejný soubor ani složka; vynechán</translation>
    </message>
    <message>
        <source>%1; the map was not changed</source>
        <translation>%1; mapa se nezměnila</translation>
    </message>
    <message>
        <source>the crop was not added: %1; the map was not changed</source>
        <translation>plodina nebyla do mapy přidána: %1; mapa se nezměnila</translation>
    </message>
    <message>
        <source>the crop was not added: %1</source>
        <translation>plodina nebyla do mapy přidána: %1</translation>
    </message>
    <message>
        <source>the package could not be extracted; the map was not touched</source>
        <translation>balíček se nepodařilo rozbalit; mapy se nic nedotklo</translation>
    </message>
    <message>
        <source>the package could not be extracted; the map was not touched: %1</source>
        <translation>balíček se nepodařilo rozbalit; mapy se nic nedotklo: %1</translation>
    </message>
    <message>
        <source>the package could not be copied into &quot;%1&quot;</source>
        <translation>balíček se nepodařilo nakopírovat do „%1“</translation>
    </message>
    <message>
        <source>map written: %1</source>
        <translation>mapa zapsána: %1</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>varování: %1</translation>
    </message>
    <message>
        <source>SOURCE is a package archive (.pkx, .zip) or a folder holding an extracted package.
Several SOURCEs are added in one run, in the order given: one backup, one read
and one write of the map, each crop numbered after the ones before it. All or
nothing: when one cannot be added, the map is not changed. --stations applies
to every crop.
--replace updates a crop to a newer package: the crop of that name is taken out
of the map first (as &quot;plodex-cli remove&quot; does) and the package&apos;s crop merged
in its place, in the same one run. The files of the old crop that the new one
neither brings nor names are kept aside as &quot;&lt;file&gt;.&lt;stamp&gt;&quot;.
Exit status 1 when the crop was not added; the reason is on standard error.
Exit status 3 when the crop was added, but something asked for was not done
(the price-display mod could not be copied, the temporary folder could not be
emptied); a warning line on standard error names each.
</source>
        <translation>SOURCE je archiv balíčku (.pkx, .zip) nebo složka s rozbaleným balíčkem.
Víc SOURCE se přidá v jednom běhu, v zadaném pořadí: mapa se jednou zazálohuje,
jednou přečte a jednou zapíše a každá plodina dostane čísla až po těch předchozích.
Buď všechno, nebo nic: když některou přidat nejde, mapa se nezmění. --stations
platí pro každou plodinu.
--replace vymění plodinu za novější balíček: plodina toho jména se nejdřív vezme
z mapy (jako to dělá „plodex-cli remove“) a na její místo se doplní plodina
z balíčku, v jednom a témže běhu. Soubory staré plodiny, které nová nepřináší
ani nezmiňuje, se uloží stranou jako „&lt;soubor&gt;.&lt;značka&gt;“.
Návratový kód 1, když plodina přidána nebyla; důvod je na chybovém výstupu.
Návratový kód 3, když plodina přidána byla, ale něco, oč jste žádali, se neprovedlo
(MOD pro zobrazení cen se nepodařilo nakopírovat, dočasnou složku se nepodařilo
vyprázdnit); každé pojmenuje řádek s varováním na chybovém výstupu.
</translation>
    </message>
    <message>
        <source>update the crop: when the map has a crop of the package&apos;s name, take it
out and add the package&apos;s in its place, in one run with one backup and
one write; a map without it just gets the crop</source>
        <translation>vymění plodinu: má-li mapa plodinu jména z balíčku, vezme ji z mapy
a na její místo přidá plodinu z balíčku, v jednom běhu s jednou zálohou
a jedním zápisem; mapa bez ní plodinu jen dostane</translation>
    </message>
    <message>
        <source>give either --replace or --allow-duplicate</source>
        <translation>zadejte buď --replace, nebo --allow-duplicate</translation>
    </message>
    <message>
        <source>kept aside: %1 -&gt; %2</source>
        <translation>odloženo: %1 -&gt; %2</translation>
    </message>
</context>
<context>
    <name>RemoveCommand</name>
    <message>
        <source>take a crop out of the map, undoing its import</source>
        <translation>odebere plodinu z mapy a vrátí tak její import</translation>
    </message>
    <message>
        <source>Takes out of MAP, or the map of the game folder, what an import of CROP put
into it: its foliage sublayers (CROP and its cut form, which shares its type
index), the materials and files only they name, CROP and its multiplier at
every sale station, and a layer added for it that it leaves empty, with its
density map. No other crop&apos;s ids change. The map is backed up first and
written in one step; the crop&apos;s files that the map no longer names (its
textures, a removed layer&apos;s density map) are kept aside as &quot;&lt;file&gt;.&lt;stamp&gt;&quot;;
mods stay. &quot;plodex-cli show&quot; lists the crops a map has.
Exit status 1 when nothing was changed (the crop is not in the map: its crops
are listed); exit status 3 when the crop was removed but a file of it could
not be kept aside (a warning line names each).
</source>
        <translation>Odebere z MAP, nebo z mapy složky hry, co do ní přidal import plodiny CROP: její
podvrstvy porostu (CROP a jeho posečenou podobu, která má stejné číslo typu),
materiály a soubory, které jmenují jen ony, CROP a jeho násobek u každého
výkupního místa a vrstvu přidanou kvůli ní, kterou nechá prázdnou, i s její mapou
výskytu. Čísla ostatních plodin se nezmění. Mapa se nejdřív zazálohuje a zapíše
naráz; soubory plodiny, které mapa už nejmenuje (její textury, mapa výskytu
odebrané vrstvy), se odloží jako „&lt;soubor&gt;.&lt;razítko&gt;“; MODy zůstanou.
„plodex-cli show“ vypíše, jaké plodiny mapa má.
Návratový kód 1, když se nic nezměnilo (plodina v mapě není: vypíšou se plodiny
mapy); návratový kód 3, když byla plodina odebrána, ale některý její soubor se
nepodařilo odložit (každý pojmenuje řádek s varováním).
</translation>
    </message>
    <message>
        <source>CROP is missing</source>
        <translation>chybí CROP</translation>
    </message>
    <message>
        <source>more than one MAP</source>
        <translation>víc než jedna MAP</translation>
    </message>
    <message>
        <source>give either --game or MAP</source>
        <translation>zadejte buď --game, nebo MAP</translation>
    </message>
    <message>
        <source>--%1 needs a value</source>
        <translation>--%1 potřebuje hodnotu</translation>
    </message>
    <message>
        <source>the game folder was not found; give --game or MAP</source>
        <translation>složka hry nebyla nalezena; zadejte --game nebo MAP</translation>
    </message>
    <message>
        <source>the log &quot;%1&quot; is not a regular file</source>
        <translation>deník „%1“ není obyčejný soubor</translation>
    </message>
    <message>
        <source>%1; nothing was changed</source>
        <translation>%1; nic se nezměnilo</translation>
    </message>
    <message>
        <source>the map has no crop &quot;%1&quot; (it has: %2); nothing was changed</source>
        <translation>mapa nemá plodinu „%1“ (má: %2); nic se nezměnilo</translation>
    </message>
    <message>
        <source>the crop was not removed: %1; nothing was changed</source>
        <translation>plodina nebyla odebrána: %1; nic se nezměnilo</translation>
    </message>
    <message>
        <source>backup: %1</source>
        <translation>záloha: %1</translation>
    </message>
    <message>
        <source>kept aside: %1 -&gt; %2</source>
        <translation>odloženo: %1 -&gt; %2</translation>
    </message>
    <message>
        <source>map written: %1</source>
        <translation>mapa zapsána: %1</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>varování: %1</translation>
    </message>
    <message>
        <source>do not back up map01.i3d before changing it</source>
        <translation>nezazálohuje map01.i3d před změnou</translation>
    </message>
    <message>
        <source>the log file (default: the wizard&apos;s plodex.log)</source>
        <translation>soubor deníku (výchozí: plodex.log průvodce)</translation>
    </message>
    <message>
        <source>a temporary folder of imports: the removal also refuses while an
import holds it (it is not emptied)</source>
        <translation>dočasná složka importů: odebírání odmítne i tehdy, když ji drží
import (nevyprázdní se)</translation>
    </message>
</context>
<context>
    <name>RestoreCommand</name>
    <message>
        <source>put a backup back as the map</source>
        <translation>vrátí zálohu jako mapu</translation>
    </message>
    <message>
        <source>Puts BACKUP (a path, or a backup&apos;s file name beside the map; default: the newest)
back as map01.i3d in one step, after keeping the current map as a new backup;
logs both. A backup that does not read as a map is refused. Exit status 1 when
nothing was changed, 3 when the map was restored but the log could not be
written.
</source>
        <translation>Vrátí BACKUP (cestu, nebo název souboru zálohy vedle mapy; výchozí: nejnovější)
naráz jako map01.i3d, když předtím uloží současnou mapu jako novou zálohu; obojí
zapíše do deníku. Zálohu, která se nedá přečíst jako mapa, odmítne. Návratový kód
1, když se nic nezměnilo, 3, když byla mapa vrácena, ale do deníku se nepodařilo
zapsat.
</translation>
    </message>
    <message>
        <source>more than one BACKUP</source>
        <translation>víc než jedna BACKUP</translation>
    </message>
    <message>
        <source>--%1 needs a value</source>
        <translation>--%1 potřebuje hodnotu</translation>
    </message>
    <message>
        <source>the game folder was not found; give --game</source>
        <translation>složka hry nebyla nalezena; zadejte --game</translation>
    </message>
    <message>
        <source>%1 has no backups</source>
        <translation>%1 nemá žádné zálohy</translation>
    </message>
    <message>
        <source>BACKUP is the map itself</source>
        <translation>BACKUP je sama mapa</translation>
    </message>
    <message>
        <source>%1; nothing was changed</source>
        <translation>%1; nic se nezměnilo</translation>
    </message>
    <message>
        <source>the map that was replaced: %1</source>
        <translation>nahrazená mapa: %1</translation>
    </message>
    <message>
        <source>warning: the map is restored; the log could not be written: %1</source>
        <translation>varování: mapa je vrácena; do deníku se nepodařilo zapsat: %1</translation>
    </message>
    <message>
        <source>the log file (default: the wizard&apos;s plodex.log)</source>
        <translation>soubor deníku (výchozí: plodex.log průvodce)</translation>
    </message>
    <message>
        <source>the backup was not put back: %1; the map was not changed</source>
        <translation>záloha nebyla vrácena: %1; mapa se nezměnila</translation>
    </message>
</context>
<context>
    <name>ShowCommand</name>
    <message>
        <source>print what a map holds: crops, sale stations, highest ids</source>
        <translation>vypíše, co mapa obsahuje: plodiny, výkupní místa, nejvyšší čísla</translation>
    </message>
    <message>
        <source>Reads MAP, or the map of the game folder, and prints its foliage layers with their
sublayers, channels and room left, its sale stations with the crops they buy and
their multipliers (lists out of step are named), and the highest file and
material ids.
</source>
        <translation>Přečte MAP, nebo mapu složky hry, a vypíše její vrstvy porostu s podvrstvami,
kanály a tím, kolik místa v nich zbývá, její výkupní místa s plodinami, které
vykupují, a jejich násobky (seznamy, které k sobě nesedí, pojmenuje) a nejvyšší
čísla souborů a materiálů.
</translation>
    </message>
    <message>
        <source>one JSON object instead of text</source>
        <translation>místo textu jeden objekt JSON</translation>
    </message>
</context>
<context>
    <name>VerifyCommand</name>
    <message>
        <source>report what is already wrong with a map, by line</source>
        <translation>řekne, co je s mapou špatně už teď, po řádcích</translation>
    </message>
    <message>
        <source>Reads MAP, or the map of the game folder, and prints each problem as &quot;LINE: text&quot;:
files the game does not have (names matched without regard to letter case, relative
to the map&apos;s folder; a name leading out of the game folder is reported, not followed),
missing density maps, file and material ids used but not defined or defined twice,
sublayers of a foliage layer with one type index on the same channels or a type index
beyond numTypeIndexChannels, a crop in two layers, and sale stations whose lists are
out of step, whose multipliers are not numbers or that buy a crop no layer has.
A MAP outside a game&apos;s data/maps folder is its own game folder.
Exit status 0 when nothing is found, 1 when something is (or the map cannot be read).
</source>
        <translation>Přečte MAP, nebo mapu složky hry, a každý problém vypíše jako „ŘÁDEK: popis“:
soubory, které hra nemá (názvy bez ohledu na velikost písmen, vzhledem ke složce
mapy; název, který vede ven ze složky hry, ohlásí a nesleduje), chybějící mapy
výskytu, čísla souborů a materiálů použitá, ale nedefinovaná nebo definovaná
dvakrát, podvrstvy jedné vrstvy porostu se stejným číslem typu na týchž kanálech
nebo s číslem typu nad numTypeIndexChannels, plodinu ve dvou vrstvách a výkupní
místa, jejichž seznamy k sobě nesedí, jejichž násobky nejsou čísla nebo která
vykupují plodinu, kterou žádná vrstva nemá.
MAP mimo složku data/maps nějaké hry je sama sobě složkou hry.
Návratový kód 0, když nic nenajde, 1, když něco ano (nebo když mapu nelze přečíst).
</translation>
    </message>
    <message>
        <source>one JSON array of {line, kind, text} instead of text</source>
        <translation>místo textu jedno pole JSON s {line, kind, text}</translation>
    </message>
</context>
</TS>
