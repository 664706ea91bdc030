#!/usr/bin/env bash
# Writes the input pages of the encodings added after the first three (the
# earlier inputs were written by hand). Each NAME.in is converted by the batch
# into NAME.to-ENCODING (as declared) or NAME.detect-to-ENCODING (by its
# content); those goldens were checked by reading them, not generated here.
set -euo pipefail
cd "$(dirname "$0")"

# page NAME ENCODING TEXT: TEXT in ENCODING (iconv's name) under NAME.in, CR LF
page() { printf '%s' "$3" | sed 's/$/\r/' | iconv -f UTF-8 -t "$2" > "$1.in"; }

head() {  # head DECLARATION: the start of a page declaring it ("" for none)
  printf '<html><head>%s<title>Старый город</title></head>' "$1"
}
russian='<body><p>Наш город стоит на берегу широкой реки. Ёлки, ёж и Юрий.</p>
<p>Экскурсии - ежедневно, № 3.</p></body></html>'
typographic='<body><p>«Наш город» стоит на берегу широкой реки. Ёлки, ёж и Юрий.</p>
<p>Экскурсии — ежедневно, № 3…</p></body></html>'
ukrainian='<body><p>Наше місто стоїть на березі широкої річки. Ґанок єдиної церкви
відремонтували минулого року.</p></body></html>'

page ibm866_declared CP866 "$(head '<meta http-equiv="Content-Type" content="text/html; charset=cp866">')$russian"
page ibm866_undeclared CP866 "$(head '')$russian"
page iso-8859-5_declared ISO-8859-5 "$(head '<meta charset="ISO-8859-5">')$russian"
page iso-8859-5_undeclared ISO-8859-5 "$(head '')$russian"
page mac_declared MACCYRILLIC "$(head "<meta content='text/html; charset=x-mac-cyrillic' http-equiv=content-type>")$typographic"
# Mac Cyrillic is told from Windows-1251 by its capitals and я: a page whose
# few capitals stand among signs may read as Windows-1251 (docs/ENCODINGS.md).
page mac_undeclared MACCYRILLIC "$(head '')<body><p>Наш город стоит на берегу реки. Летом по ней ходят
пароходы, а зимой дети катаются на коньках. Я помню старую пристань.</p></body></html>"
page koi8-u_declared KOI8-U "$(head '<meta charset=koi8-u>')$ukrainian"
page koi8-u_undeclared KOI8-U "$(head '')$ukrainian"

# Russian only in the title and the values a reader sees, with no declaration
# and with one that lies.
navigation='<title>Оглавление справочника</title></head><body>
<a href="prev.htm"><img src="prev.gif" alt="Предыдущая страница" title="Пред."></a>
<a href="next.htm"><img src="next.gif" alt="Следующая страница" title="След."></a>
</body></html>'
page title_alt_only_undeclared CP1251 "<html><head>$navigation"
page title_alt_only_lying CP1251 "<html><head><meta charset=\"koi8-r\">$navigation"

# Declarations as markup: a code sample naming a charset is text; a <meta>
# split over lines and one inside a comment are declarations.
page code_sample UTF-8 '<html><head><meta charset="utf-8"><title>Локаль</title></head><body>
<p>Задайте кодировку так:</p>
<pre>LOCALE_CHARSET=UTF-8
&lt;meta charset="koi8-r"&gt;</pre>
<script>var s = "<meta charset=utf-8>";</script>
</body></html>'
page meta_split_and_commented KOI8-R '<html><head>
<!-- <meta charset="koi8-r"> -->
<meta
   content="text/html;
   charset=koi8-r"
   http-equiv="Content-Type">
<title>Привет</title></head><body><p>Привет, мир</p></body></html>'
