#!/usr/bin/env python3
"""Writes the double-decoding samples. Each damaged page is named after its
answer (WRITTEN_as_READ_...) and stands beside NAME.repaired.htm, the page as
it was before the damage; clean_* pages must come back untouched. Pages are
kept in UTF-8, as the text the finder is given."""
import os

os.chdir(os.path.dirname(os.path.abspath(__file__)))
for old in os.listdir("."):
    if old.endswith(".htm"):
        os.remove(old)

CODECS = {"windows-1251": "cp1251", "koi8-r": "koi8_r", "windows-1252": "cp1252",
          "iso-8859-1": "latin-1", "ibm866": "cp866", "iso-8859-5": "iso8859_5",
          "x-mac-cyrillic": "mac_cyrillic", "koi8-u": "koi8_u"}


def sloppy(data, codec):
    return "".join(data[i:i + 1].decode(codec, errors="ignore") or chr(data[i])
                   for i in range(len(data)))


def damage(text, written, read):
    data = text.encode("utf-8" if written == "utf-8" else CODECS[written])
    return sloppy(data, CODECS[read])


def page(title, body):
    return ("<!DOCTYPE html>\n<html>\n<head>\n<title>%s</title>\n</head>\n<body>\n%s\n</body>\n"
            "</html>\n" % (title, body))


PARAS = [
    "Наш город стоит на берегу широкой реки. Летом по ней ходят пароходы.",
    "В центре сохранились купеческие дома девятнадцатого века и торговые ряды.",
    "Экскурсии проводятся ежедневно, кроме понедельника — «по записи».",
]


def write(name, text):
    with open(name + ".htm", "w", encoding="utf-8", newline="") as f:
        f.write(text)


def pair(name, original, damaged):
    write(name, damaged)
    write(name + ".repaired", original)


for written, read in [("utf-8", "windows-1251"), ("utf-8", "koi8-r"), ("utf-8", "windows-1252"),
                      ("koi8-r", "windows-1251"), ("windows-1251", "koi8-r")]:
    stem = "%s_as_%s" % (written, read)
    if written != "utf-8":  # a legacy page keeps what its encoding lacks as a reference
        PARAS = [p.replace("—", "&#8212;").replace("«", "&#171;").replace("»", "&#187;")
                 for p in PARAS]
    whole = "\n".join("<p>%s</p>" % p for p in PARAS)
    pair(stem + "_whole", page("Старый город", whole),
         page(damage("Старый город", written, read),
              "\n".join("<p>%s</p>" % damage(p, written, read) for p in PARAS)))
    pair(stem + "_one_paragraph", page("Старый город", whole),
         page("Старый город", "\n".join("<p>%s</p>" % (damage(p, written, read) if i == 1 else p)
                                        for i, p in enumerate(PARAS))))
# A dash decoded twice through Latin-1 leaves C1 controls, as real pages hold it.
pair("utf-8_as_iso-8859-1_dash", page("Раздел", "<p>Раздел main — то, что является дистрибутивом.</p>"),
     page("Раздел", "<p>Раздел main %s то, что является дистрибутивом.</p>"
          % damage("—", "utf-8", "iso-8859-1")))
pair("utf-8_as_windows-1252_quotes", page("Цитата", "<p>Он сказал: «да» — и ушёл.</p>"),
     page("Цитата", "<p>Он сказал: «да» %s и ушёл.</p>" % damage("—", "utf-8", "windows-1252")))

write("clean_typography", page("Справочник", "<p>Справочник «Улицы города», издание № 3 — "
                               "дополненное и исправленное… ©&nbsp;2003, 25 °C ± 2</p>"))
write("clean_yo_and_names", page("Пётр", "<p>Пётр и ёжик, Ёлка, объём, подъезд. Щёлк.</p>"))
write("clean_other_languages", page("Languages", "<p>Café, naïve, Straße, Ærø, Ελληνικά, "
                                     "Українська мова: їжак, ґанок, Європа.</p>\n"
                                     "<p>Српски: љубав, Ђорђе, Његош, Џон и Јована.</p>"))
write("clean_short_words", page("Коротко", "<p>Да. Нет. Ок. рТ. ЙЧ.</p>"))
write("clean_capitals", page("ЗАГОЛОВОК", "<p>ВНИМАНИЕ! ВСЕ ПРАВА ЗАЩИЩЕНЫ. ООО «РОГА И КОПЫТА»</p>"))

# Other Cyrillic languages, in lines of this system's message catalogues that
# were once taken for Russian decoded twice: their letters inside words and
# opening them (Serbian ћ ј љ њ ђ џ, Ukrainian і ї є, Belarusian ў), their
# capitals, apostrophes between letters.
SERBIAN = [
    "Чекам на потврђивање идентитета",
    "Могућност трошења стварног новца у програму",
    "Тражена радња је неисправна",
    "Размотрите коришћење безбедне (HTTPS) адресе за удаљене везе иконице.",
    "Џарвис острво",
    "класични њуарски; стари њуарски",
    "ставка мора бити запис улаза или његов пород",
    "Ћирилично (транслитеровано)",
]
UKRAINIAN = [
    "перший елемент shell_variables не є контекстом функції",
    "[ABI апаратної рухомої крапки]",
    "«%s» і її спеціальний символ перебувають у різних розділах.",
    "Індекс \"%s\" не є індексом жодної секції таблиці \"%s\".",
    "Слід вказати назву пакунка для розв’язання конфлікту",
    "Після останнього успішного входу було виконано %d спроб входу",
    "Апісанне аб’екта адмысловых магчымасцяў",
    "Калі ФАЙЛ не зададзены альбо зададзены -, чытае стандартны ўвод.",
]


def paragraphs(lines):
    return "\n".join("<p>%s</p>" % line for line in lines)


write("clean_serbian", page("Српски", paragraphs(SERBIAN)))
write("clean_ukrainian_belarusian", page("Українська", paragraphs(UKRAINIAN)))
# A Russian paragraph (and title) decoded twice among them is still found.
for written, read, other, lines, russian in [
        ("utf-8", "windows-1251", "ukrainian", UKRAINIAN[:3],
         "Наш город стоит на берегу широкой реки. Летом по ней ходят пароходы."),
        ("x-mac-cyrillic", "windows-1251", "serbian", SERBIAN[:3],
         "В центре сохранились купеческие дома девятнадцатого века и торговые ряды.")]:
    pair("%s_as_%s_among_%s" % (written, read, other),
         page(russian, paragraphs([russian] + lines)),
         page(damage(russian, written, read), paragraphs([damage(russian, written, read)] + lines)))
