#!/usr/bin/env bash
# Writes the detector's sample pages. Each is named after the answer expected
# for it; the text is written here in UTF-8 and iconv gives the 8-bit bytes.
set -euo pipefail
cd "$(dirname "$0")"
rm -f -- *.htm

# sample NAME ENCODING TEXT: TEXT in ENCODING under NAME.htm
sample() { printf '%s' "$3" | iconv -f UTF-8 -t "$2" > "$1.htm"; }

page() {  # page TITLE BODY: a whole page around the body
  printf '<!DOCTYPE html>\n<html>\n<head>\n<title>%s</title>\n<link rel="stylesheet" href="site.css">\n</head>\n<body>\n%s\n</body>\n</html>\n' "$1" "$2"
}

prose='<h1>Заметки о старом городе</h1>
<p class="lead">Наш город стоит на берегу широкой реки. Летом по ней ходят
пароходы, а зимой дети катаются на коньках прямо у набережной.</p>
<p>В центре сохранились купеческие дома девятнадцатого века, торговые ряды и
старая пожарная каланча, с которой и сейчас видно всё вокруг на десять вёрст.</p>
<p>Экскурсии проводятся ежедневно, кроме понедельника. <a href="map.htm">Карта</a>
и <a href="prices.htm">цены</a> &mdash; на отдельных страницах.</p>'
typographic='<p>Справочник «Улицы города», издание № 3 — дополненное и исправленное…</p>'

sample windows-1251_whole_page cp1251 "$(page 'Старый город' "$prose
$typographic")"
sample koi8-r_whole_page koi8-r "$(page 'Старый город' "$prose")"
sample utf-8_whole_page UTF-8 "$(page 'Старый город' "$prose
$typographic")"
sample ibm866_whole_page cp866 "$(page 'Старый город' "$prose")"
sample iso-8859-5_whole_page iso-8859-5 "$(page 'Старый город' "$prose")"
sample x-mac-cyrillic_whole_page MACCYRILLIC "$(page 'Старый город' "$prose
$typographic")"
sample x-mac-cyrillic_short_capitals MACCYRILLIC '<p>Москва - столица России. Петербург - Северная столица.</p>'
# KOI8-U is KOI8-R with the Ukrainian letters; a Russian page reads the same in
# both and is answered as the commoner KOI8-R.
ukrainian='<p>Наше місто стоїть на березі широкої річки. Влітку нею ходять пароплави,
а взимку діти катаються на ковзанах біля набережної. Ґанок єдиної церкви
відремонтували минулого року.</p>'
sample koi8-u_whole_page KOI8-U "$(page 'Старе місто' "$ukrainian")"
sample koi8-r_russian_in_koi8-u KOI8-U "$(page 'Старый город' "$prose")"
sample koi8-r_capitals koi8-r "$(page 'ВНИМАНИЕ' '<h1>ВНИМАНИЕ! САЙТ ПЕРЕЕХАЛ НА НОВЫЙ АДРЕС</h1>
<p>Обновите, пожалуйста, закладки.</p>')"
sample windows-1251_capitals cp1251 "$(page 'ВНИМАНИЕ' '<h1>ВНИМАНИЕ! САЙТ ПЕРЕЕХАЛ НА НОВЫЙ АДРЕС</h1>
<p>Обновите, пожалуйста, закладки.</p>')"

# Short excerpts of 8 to 16 letters, with the typography a short page holds.
sample windows-1251_short_quote cp1251 '<p>«Доброе утро», — сказал он.</p>'
sample windows-1251_short_dash cp1251 '<td>Москва — столица</td>'
sample windows-1251_short_eight_letters cp1251 '<b>Зима, снег</b>'
sample koi8-r_short_quote koi8-r '<p>&laquo;Доброе утро&raquo;, &mdash; сказал он.</p>'
sample koi8-r_short_dash koi8-r '<td>Москва - столица</td>'
sample koi8-r_short_eight_letters koi8-r '<b>Зима, снег</b>'
sample utf-8_short_quote UTF-8 '<p>«Да» — «Нет»</p>'

# KOI8-R "её" is, by chance, well-formed UTF-8 (U+0163); with enough letters
# it reads as KOI8-R, alone it is one UTF-8 character like any other.
sample koi8-r_yo_valid_utf8 koi8-r '<p>её, её, её, её</p>'
sample utf-8_yo_alone koi8-r '<p>её</p>'

# Too few letters to tell an 8-bit encoding.
sample unknown_seven_letters cp1251 '<p>Вот и всё</p>'
# Letters a reader sees in a title and in alt and title values are read too.
sample windows-1251_title_and_alt_only cp1251 '<html><head><title>Пред.</title></head><body>
<a href="prev.htm"><img src="prev.gif" alt="Предыдущая страница" title="Назад"></a></body></html>'
sample koi8-r_content_value_only koi8-r '<meta name="description" content="Путеводитель по старому городу">'
# Letters in other attribute values and in tag names are not read.
sample unknown_letters_in_other_values cp1251 '<img src="Фотография.jpg" data-note="Фотография главного здания вокзала">'
# A KOI8-R page whose other attribute values are in Windows-1251: only what a
# reader sees counts.
printf '<p data-note="%s">' "$(printf 'Фотография главного здания вокзала, вид с площади' | iconv -t cp1251)" > koi8-r_text_outside_tags.htm
printf 'Вокзал построен в тысяча девятьсот десятом году</p>' | iconv -t koi8-r >> koi8-r_text_outside_tags.htm
# A lone "<" in the text opens no tag.
sample windows-1251_less_than_in_text cp1251 '<p>Если a < b, то значение меньше нуля</p>'

# Well-formed UTF-8 in any language is UTF-8.
sample utf-8_english_pilcrow UTF-8 '<h2>Options<a href="#o">¶</a></h2><p>Don’t use the café’s “default” setting.</p>'
sample utf-8_german UTF-8 '<p>Die Größe der Straße hängt vom Maßstab ab: für Übersichtskarten genügt grün.</p>'

sample ascii_plain ASCII "$(page 'Old town' '<p>Our town stands on the bank of a wide river &laquo;Volga&raquo; &mdash; since 1240.</p>')"
sample ascii_transliterated ASCII '<p>Privet! Kak dela? Vsyo horosho, spasibo.</p>'

# Pages of other alphabets in their 8-bit and double-byte encodings, undeclared
# (text from this system's message catalogues): never read as a Cyrillic one.
sample unknown_french_windows-1252 CP1252 "$(page 'Profil' '<p>Ouvrir le profil spécifié dans un éditeur.</p>
<p>Journaliser les informations de profilage statistique.</p>
<p>Fichier d’état de la validation en deux phases pour la transaction corrompu.</p>')"
sample unknown_italian_e_grave CP1252 '<p>Il file è stato modificato: la connessione è chiusa e non è possibile riaprirla.</p>'
sample unknown_german_iso-8859-1 ISO-8859-1 "$(page 'Patch' '<p>Die ausgewählten Patch-Blöcke können nicht auf den Index angewendet werden!</p>
<p>Kann die Lokalisierungsmodifizierer für den X-Server nicht setzen.</p>')"
sample unknown_polish_iso-8859-2 ISO-8859-2 "$(page 'Kolumny' '<p>Wyświetlanie przycisków w nagłówkach kolumn.</p>
<p>Nieprawidłowa główna wersja protokołu. Oczekiwano 1, ale odnaleziono 2.</p>')"
sample unknown_czech_windows-1250 CP1250 "$(page 'Adresa' '<p>Při hledání odpovídajícího znaku v adrese hostitele byl dosažen konec řetězce.</p>
<p>Přenášený packet je příliš velký.</p>')"
sample unknown_turkish_windows-1254 CP1254 '<p>Desteklenen URI şemalarını onlara uygulanan ögelerle yazdır; kayan nokta sayısı geçersiz.</p>'
sample unknown_greek_iso-8859-7 ISO-8859-7 "$(page 'Κατάλογος' '<p>Εάν θέλετε να αποθηκεύσετε το αρχείο εκεί, είτε αφαιρέστε ή αδειάστε τον κατάλογο.</p>
<p>Σίγουρα να διαγραφεί αυτή η υπογραφή;</p>')"
sample unknown_greek_short_windows-1253 CP1253 '<p>Σίγουρα να διαγραφεί</p>'
sample unknown_hebrew_windows-1255 CP1255 '<p>הרישיון הציבורי הכללי המוקטן של גנו, גרסה 3 בלבד</p>'
sample unknown_arabic_windows-1256 CP1256 '<p>تعذّر إنشاء المجلد بسبب وجود ملف يحمل نفس الاسم. حاول استخدام اسم آخر للمجلد.</p>'
sample unknown_thai_windows-874 CP874 '<p>ไม่สามารถกำหนดค่าระหว่างทำงานได้ กรุณาใช้แทน</p>'
sample unknown_chinese_gbk GBK '<p>冲突：重命名有内容冲突并且和另外一个路径碰撞，这可能导致嵌套的冲突标签。</p>'
sample unknown_chinese_big5 BIG5 '<p>表示對綠色元件預設亮度的改變。0 表示不改變，小於 0 的數值表示減少。</p>'
sample unknown_japanese_shift_jis CP932 '<p>子ウィジェットとそれと隣接するウィジェットの間におく追加スペース</p>'
sample unknown_japanese_euc-jp EUC-JP '<p>読み取りのみのトランザクションでトランザクションモードを設定することはできません</p>'
sample unknown_korean_euc-kr CP949 '<p>번역 목록에서 주어진 패턴에 맞는 메시지만을 뽑아 냅니다.</p>'
# Short Korean whose syllables read as Cyrillic capitals in an order Russian
# has too: they read far likelier as common Korean characters.
sample unknown_korean_capitals_windows-1251 CP949 '<p>? 파일:  -F, --freeze-state= 파일</p>'
sample unknown_korean_title_iso-8859-5 CP949 "$(page '도시바 Satellite S3000' '<p class="note">도시바 Satellite S3000</p>
<div>Truly Ergonomic 227</div>')"

# Windows-1251 whose reading as Mac Cyrillic would turn "—" into "Ч" or a
# capital С into "—": the absence of Mac capitals is evidence too.
sample windows-1251_bulgarian_dashes cp1251 "$(page 'Настройки' '<p>Натиснете бутона — и програмата ще запази промените — без да пита отново.</p>
<p>Файлът е записан — можете да затворите прозореца.</p>')"
sample windows-1251_cyrillic_c_in_ctrl cp1251 '<p>Справка: нажмите СTRL+F1, чтобы открыть окно помощи по программе.</p>'

# Mac Cyrillic « » — are Windows-1251 З И С: a sign in its place (an opening
# mark before a word, a closing one after it, a dash between blanks) reads
# better than a capital glued to small letters. A dash opening the text
# alone is no evidence either way: "— рожками" is "С рожками" in
# Windows-1251.
sample x-mac-cyrillic_guillemets MACCYRILLIC '<p>«любовь изгоняет страх»</p>'
sample x-mac-cyrillic_dash_between_words MACCYRILLIC '<p>город стоит на реке — широкой и тихой</p>'
sample unknown_dash_opening_text MACCYRILLIC '<p>— рожками вперед</p>'
# A Windows-1251 capital starting a sentence is no Mac sign out of its place.
sample windows-1251_capitals_after_stops cp1251 '<p>Зима пришла. Тихо падает снег. Улицы пусты.</p>'
