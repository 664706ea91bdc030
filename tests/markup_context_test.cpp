// Where a byte of a page stands: the context's answers at chosen places of
// tricky markup, and at every offset of sample and random pages against a
// walker written here one byte at a time, however the offsets are asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "convert/page/markup_context.h"
#include "tests/support/byte_diff.h"

namespace {

namespace fs = std::filesystem;
using convert::Escape;
using convert::MarkupContext;
using convert::PageKind;

// What the four queries say about one offset, held together so that the context and the reference
// are compared in a single step and a failure shows all four values.
struct Answers {
  Escape escape;
  bool in_text;
  bool in_comment;
  bool in_read_text;

  bool operator==(const Answers&) const = default;
};

// gtest prints both sides of a failed comparison through this operator. The escape is shown as its
// number, since a scoped enum has no stream output of its own.
std::ostream& operator<<(std::ostream& out, const Answers& a) {
  return out << "{escape " << static_cast<int>(a.escape) << ", text " << a.in_text << ", comment "
             << a.in_comment << ", read text " << a.in_read_text << "}";
}

// All four queries go to the same context at the same offset, so none of them may move the walk in
// a way that spoils the next. Callers ask rising or repeated offsets on any one context.
Answers Ask(MarkupContext& context, std::size_t offset) {
  Answers a;
  a.escape = context.At(offset);
  a.in_text = context.InTextAt(offset);
  a.in_comment = context.InCommentAt(offset);
  a.in_read_text = context.InReadTextAt(offset);
  return a;
}

// The reference: one step per byte (a few where a "<" opens something or a
// raw element's end tag begins), each seeing the whole page ahead of it. The
// state after a step holds for every offset the step passed over.
class ReferenceWalker {
 public:
  // The entry at offset o is the state once the bytes before o have been read. In "<b>x" that
  // makes entry 0 text, entries 1 and 2 tag, and entry 3 text again.
  static std::vector<Answers> AnswersFor(std::string_view page) {
    ReferenceWalker walker(page);
    // One entry more than there are bytes, because the page's end is an offset that can be asked
    // too.
    std::vector<Answers> answers(page.size() + 1);
    answers[0] = walker.Current();
    for (std::size_t i = 0; i < page.size();) {
      const std::size_t next = walker.Step(i);
      // A step may pass several bytes, and the offsets in between take the state it ended in:
      // "<!--" at 0 makes offsets 1 to 4 all comment. Step never returns more than the page's
      // size, so the index stays in range.
      for (std::size_t o = i + 1; o <= next; ++o) answers[o] = walker.Current();
      i = next;
    }
    return answers;
  }

 private:
  // kBeforeValue lies between "=" and the first byte of the value. kBogus covers declarations and
  // processing instructions, which end at the first ">". kRaw is the content of an element named
  // in RawEscape.
  enum class Where { kText, kTag, kBeforeValue, kQuoted, kUnquoted, kComment, kBogus, kRaw };

  // Only a view is kept, so the page must outlive the walker.
  explicit ReferenceWalker(std::string_view page) : page_(page) {}

  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  // ASCII letters only and independent of the locale, so a byte such as \xE0 after "<" opens no
  // tag.
  static bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  // The escape the content of a raw element resolves, if name is one.
  static std::optional<Escape> RawEscape(const std::string& name) {
    if (name == "script") return Escape::kScript;
    if (name == "style") return Escape::kStyle;
    if (name == "title" || name == "textarea") return Escape::kReference;
    // kNone and the empty result below differ: these elements are raw but resolve no escapes,
    // while an empty result means an ordinary element whose content is markup.
    if (name == "xmp" || name == "plaintext" || name == "iframe" || name == "noembed" ||
        name == "noframes") {
      return Escape::kNone;
    }
    return std::nullopt;
  }

  // Past the end this gives a zero byte, which matches none of the markup characters, so Step can
  // look ahead without testing the length each time.
  char ByteAt(std::size_t i) const { return i < page_.size() ? page_[i] : '\0'; }

  Answers Current() const {
    // The default suits text, attribute values, comments and declarations, which all resolve
    // character references; only tags and raw content change it below.
    Answers a{Escape::kReference, where_ == Where::kText, where_ == Where::kComment,
              where_ == Where::kText};
    if (where_ == Where::kTag) a.escape = Escape::kNone;
    if (where_ == Where::kRaw) {
      // The result is never empty here, because CloseTag enters kRaw only with a name that
      // RawEscape knows.
      a.escape = *RawEscape(raw_);
      // The content of title and textarea is read by people but is not plain page text, so
      // in_read_text is true while in_text stays false.
      a.in_read_text = a.escape == Escape::kReference;
    }
    return a;
  }

  void OpenTag(bool closing) {
    where_ = Where::kTag;
    closing_ = closing;
    naming_ = true;
    name_.clear();
  }

  void CloseTag() {
    // Only an opening tag starts raw content; a stray "</script>" in text leads back to text.
    if (!closing_ && RawEscape(name_)) {
      where_ = Where::kRaw;
      raw_ = name_;
    } else {
      where_ = Where::kText;
    }
  }

  // Handles the byte at i; returns where the next step begins.
  std::size_t Step(std::size_t i) {
    const char c = page_[i];
    switch (where_) {
      // A "<" followed by a blank or a digit, as in "a <3", matches none of the branches and stays
      // text.
      case Where::kText:
        if (c != '<') break;
        if (Letter(ByteAt(i + 1))) {
          OpenTag(false);
        } else if (ByteAt(i + 1) == '/' && Letter(ByteAt(i + 2))) {
          OpenTag(true);
          // Steps over the slash, since the tag state would take it as the end of the name before
          // a letter was read.
          return i + 2;
        } else if (ByteAt(i + 1) == '!' && ByteAt(i + 2) == '-' && ByteAt(i + 3) == '-') {
          where_ = Where::kComment;
          // Set past the four bytes of "<!--", so that its dashes cannot also serve as those of
          // the closing "-->".
          comment_body_ = i + 4;
          return i + 4;
        } else if (ByteAt(i + 1) == '!' || ByteAt(i + 1) == '?') {
          where_ = Where::kBogus;
          return i + 2;
        }
        break;
      case Where::kTag:
        if (c == '>') {
          CloseTag();
        } else if (Blank(c) || c == '/') {
          // A blank or a slash ends the name for good; later letters belong to attributes and must
          // not be added to it.
          naming_ = false;
        } else if (naming_) {
          // Any other byte joins the name, "=" and quotes included. "<script=x>" is thus named
          // "script=x" and opens nothing raw, and in "<a=b '>'" the quote opens no value, so the
          // first ">" ends the tag.
          name_ += Lower(c);
        } else if (c == '=') {
          where_ = Where::kBeforeValue;
        }
        break;
      case Where::kBeforeValue:
        if (c == '"' || c == '\'') {
          where_ = Where::kQuoted;
          quote_ = c;
        } else if (c == '>') {
          // Blanks after "=" are skipped, but a ">" there ends the tag with the value left empty.
          CloseTag();
        } else if (!Blank(c)) {
          where_ = Where::kUnquoted;
        }
        break;
      case Where::kQuoted:
        if (c == quote_) where_ = Where::kTag;
        break;
      case Where::kUnquoted:
        // A slash does not end an unquoted value: in "<a b=x/>" the value is "x/" and the ">"
        // closes the tag.
        if (c == '>') {
          CloseTag();
        } else if (Blank(c)) {
          where_ = Where::kTag;
        }
        break;
      case Where::kComment:
        // Both dashes must lie in the body. In "<!-->" the ">" is at 4 and the body starts at 4,
        // so 4 >= 6 fails and the comment stays open; "<!---->" has its ">" at 6 and closes.
        if (c == '>' && i >= comment_body_ + 2 && page_[i - 1] == '-' && page_[i - 2] == '-') {
          where_ = Where::kText;
        }
        break;
      case Where::kBogus:
        if (c == '>') where_ = Where::kText;
        break;
      case Where::kRaw: {
        if (c != '<' || ByteAt(i + 1) != '/') break;
        const std::size_t after = i + 2 + raw_.size();
        // The name needs a byte after it to count as an end tag, so "<script>x</script" is still
        // script at the page's end.
        if (after >= page_.size()) break;
        for (std::size_t k = 0; k < raw_.size(); ++k) {
          if (Lower(page_[i + 2 + k]) != raw_[k]) return i + 1;
        }
        const char next = page_[after];
        // In "</scripts>" the byte after the name is "s", so the raw content goes on.
        if (!Blank(next) && next != '/' && next != '>') break;
        OpenTag(true);
        // The name has been matched already; leaving naming_ on would take an "=" further on as
        // part of it instead of as the start of a value.
        naming_ = false;
        // The byte after the name is left for the next step, so that a ">" there closes the tag
        // through CloseTag.
        return after;
      }
    }
    return i + 1;
  }

  std::string_view page_;
  Where where_ = Where::kText;
  bool closing_ = false;
  bool naming_ = false;
  std::string name_;
  // Lower-case name of the raw element being read, the one whose end tag is awaited; it has
  // meaning only in kRaw.
  std::string raw_;
  char quote_ = 0;
  std::size_t comment_body_ = 0;
};

// Every offset in turn, then rising offsets at random strides (the same one
// twice at times, long leaps at others, strides of whole blocks), each on a
// fresh context, then offsets each asked first.
void ExpectSameAsReference(std::string_view page, std::mt19937& random, const std::string& name) {
  const std::vector<Answers> want = ReferenceWalker::AnswersFor(page);
  {
    MarkupContext context(page, PageKind::kHtml);
    for (std::size_t o = 0; o <= page.size(); ++o) {
      const Answers got = Ask(context, o);
      ASSERT_EQ(got, want[o]) << name << " at " << o << " of "
                              << testing_support::Escaped(std::string(page.substr(0, 300)));
    }
  }
  std::uniform_int_distribution<int> shape(0, 9);
  std::uniform_int_distribution<std::size_t> short_stride(0, 40);
  std::uniform_int_distribution<std::size_t> long_stride(0, 4000);
  for (int round = 0; round < 3; ++round) {
    MarkupContext context(page, PageKind::kHtml);
    for (std::size_t o = short_stride(random); o <= page.size();) {
      const Answers got = Ask(context, o);
      ASSERT_EQ(got, want[o]) << name << " at " << o << ", round " << round;
      o += shape(random) == 0 ? long_stride(random) : short_stride(random);
    }
  }
  // Strides longer than the blocks read at a time, so that the context reads
  // whole blocks between two questions.
  std::uniform_int_distribution<std::size_t> block_stride(1, 600);
  for (int round = 0; round < 3; ++round) {
    MarkupContext context(page, PageKind::kHtml);
    for (std::size_t o = block_stride(random); o <= page.size(); o += block_stride(random)) {
      ASSERT_EQ(Ask(context, o), want[o]) << name << " at " << o << ", long strides";
    }
  }
  // Offsets each asked first of a fresh context, which walks there in one go.
  std::uniform_int_distribution<std::size_t> anywhere(0, page.size());
  for (int k = 0; k < 40; ++k) {
    const std::size_t o = anywhere(random);
    MarkupContext context(page, PageKind::kHtml);
    ASSERT_EQ(Ask(context, o), want[o]) << name << " at " << o << ", asked first";
  }
}

// Places the "@" marks (the page's end where it has none), and what is
// answered there.
struct TrickyCase {
  // The mark stays in the page as an ordinary byte, so want describes the state just before it.
  const char* name;
  const char* page;
  Answers want;
};

// The values stand in the order of the fields: escape, in_text, in_comment, in_read_text. kValue
// also serves for declarations, which give the same four answers.
constexpr Answers kText{Escape::kReference, true, false, true};
constexpr Answers kTag{Escape::kNone, false, false, false};
constexpr Answers kValue{Escape::kReference, false, false, false};
constexpr Answers kComment{Escape::kReference, false, true, false};
constexpr Answers kScript{Escape::kScript, false, false, false};
constexpr Answers kStyle{Escape::kStyle, false, false, false};
constexpr Answers kReadRaw{Escape::kReference, false, false, true};
constexpr Answers kRawNone{Escape::kNone, false, false, false};

TEST(MarkupContext, TrickyMarkupAnswersAsBrowsersReadIt) {
  const TrickyCase cases[] = {
      {"quoted > in a value", "<a b='>'>@", kText},
      {"inside a quoted value", "<a b='>@'>", kValue},
      {"= between blanks", "<a b = \"x >\" >@", kText},
      {"after =, before the value", "<a b=@", kValue},
      {"after a quoted value", "<a b=\"x\"@", kTag},
      {"unquoted value", "<a b=x@ c>", kValue},
      {"unquoted value ends the tag", "<a b=x/>@", kText},
      {"quote inside an attribute name", "<a \"b='>' c>@", kText},
      {"quote after = in the tag name", "<a=b '>'@", kText},
      {"tag name", "<abc@", kTag},
      {"end tag name", "</ab@", kTag},
      {"< before a blank", "a < b @", kText},
      {"< before a digit", "a <3 @", kText},
      {"title holds markup", "<title><b>@</b></title>", kReadRaw},
      {"after the title", "<title><b></b></title>@", kText},
      {"textarea", "<TextArea rows=2>@", kReadRaw},
      {"upper-case script", "<SCRIPT>@</SCRIPT >", kScript},
      {"after an upper-case end tag", "<SCRIPT>x</SCRIPT >@", kText},
      {"script end tag within a string", "<script>a = '</scripts>'; @</script>", kScript},
      {"script end tag cut by the page's end", "<script>x</script", kScript},
      {"script end tag without its >", "<script>x</script @", kTag},
      {"style sheet", "<style type=text/css>@", kStyle},
      {"xmp", "<xmp>@", kRawNone},
      {"name longer than any raw one", "<scriptandmorestill>@", kText},
      {"long name that begins like plaintext", "<plaintextplaintext>@", kText},
      {"raw name with more letters", "<scripts>@", kText},
      {"raw name as an end tag", "</script>@", kText},
      {"raw name with a value glued on", "<script=x>@", kText},
      {"comment", "<!-- <script> @-->", kComment},
      {"after a comment", "<!-- <script> -->@", kText},
      {"<!--> opens a comment it does not close", "<!-->@", kComment},
      {"declaration", "<!DOCTYPE @html>", kValue},
      {"after a declaration", "<!DOCTYPE html>@", kText},
      {"processing instruction", "<?xml a=\"1\"?>@", kText},
  };
  for (const TrickyCase& c : cases) {
    const std::string_view page = c.page;
    // Without a mark, find returns the largest size_t, and min turns that into the page's end.
    const std::size_t mark = std::min(page.find('@'), page.size());
    MarkupContext context(page, PageKind::kHtml);
    EXPECT_EQ(Ask(context, mark), c.want) << c.name;
    // The reference has to pass the same table, so that the sample and random pages are compared
    // against a walker that was itself checked.
    EXPECT_EQ(ReferenceWalker::AnswersFor(page)[mark], c.want) << c.name << " (reference)";
  }
}

// A walk asked at every byte of a comment's end (a piece cut there, say) still
// sees the comment close.
TEST(MarkupContext, CommentClosesWhenAskedInsideItsEnd) {
  const std::string_view page = "<!-- x -->y<b>";
  const std::size_t y = page.find('y');
  // The dashes stand at 7 and 8, ">" at 9 and y at 10, so the first question falls on 5 to 9. Even
  // at 9, with both dashes read, the comment is still open.
  for (std::size_t first = 5; first < y; ++first) {
    MarkupContext context(page, PageKind::kHtml);
    EXPECT_TRUE(context.InCommentAt(first)) << first;
    EXPECT_TRUE(context.InTextAt(y)) << "asked first at " << first;
  }
}

TEST(MarkupContext, OtherKindsOfPageAnswerAlike) {
  const std::string_view page = "<script> a < b";
  // The page is 14 bytes long, so this asks its start, a place inside the tag, its end and a place
  // past it. The "<script>" must change nothing, as these kinds of page hold no markup.
  for (std::size_t o : {0, 3, 14, 40}) {
    MarkupContext css(page, PageKind::kCss), script(page, PageKind::kScript),
        plain(page, PageKind::kPlain);
    EXPECT_EQ(Ask(css, o), (Answers{Escape::kStyle, true, false, false}));
    EXPECT_EQ(Ask(script, o), (Answers{Escape::kScript, true, false, false}));
    EXPECT_EQ(Ask(plain, o), (Answers{Escape::kNone, true, false, true}));
  }
}

TEST(MarkupContext, OffsetsPastTheEndAnswerAsTheEnd) {
  for (const std::string_view page : {"<a b=\"x", "text", "<!-- x", "<script>"}) {
    MarkupContext context(page, PageKind::kHtml);
    const Answers at_end = ReferenceWalker::AnswersFor(page).back();
    EXPECT_EQ(Ask(context, page.size() + 100), at_end) << page;
  }
}

TEST(MarkupContext, SamplePagesMatchTheReference) {
  const fs::path data = TEST_DATA_DIR;
  // A fixed seed gives the same strides for the same sequence of pages, so a failure can be
  // repeated.
  std::mt19937 random(7);
  int pages = 0;
  for (const fs::path& root : {data, data / ".." / ".." / "fuzz" / "corpus"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      // Binary mode keeps line ends and other bytes as stored, so the offsets match the file.
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string page{std::istreambuf_iterator<char>(in), {}};
      ExpectSameAsReference(page, random, entry.path().filename().string());
      ++pages;
    }
  }
  // Guards against a pass that compared next to nothing because the folders held few files.
  EXPECT_GT(pages, 100);
}

// count pages of up to most pieces each, drawn at random from pieces.
void ExpectRandomPagesAsReference(std::span<const char* const> pieces, unsigned seed, int most,
                                  int count, const std::string& name) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, most);
  for (int i = 0; i < count; ++i) {
    std::string page;
    for (int n = length(random); n > 0; --n) page += pieces[piece(random)];
    ExpectSameAsReference(page, random, name + std::to_string(i));
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(MarkupContext, RandomMarkupMatchesTheReference) {
  const char* pieces[] = {
      "<", ">", "</", "<!--", "-->", "--", "-", "<!", "<?", "=", "\"", "'", " ", "\n", "\t", "/",
      "a", "B", "li", "x", "\xE0\xF1", "&#1;", "\\", "script", "SCRIPT", "Style", "title",
      "textarea", "xmp", "plaintext", "iframe", "noembed", "noframes", "<script>", "</script>",
      "</SCRIPT ", "<title>", "</title", "<style>", "</style>", "<a href=", "<td>", "<span>",
      "</td>", "<!DOCTYPE", "<textarea>", "</textarea/", " title=\"", "<meta a='>'", "<p class=x>",
      // Tags and text longer than the blocks the context reads at a time.
      "<link rel=\"next\" href=\"ch02s01.html\" title='a > b' />",
      "\xE4\xEB\xFF \xE2\xF1\xE5\xF5 \xEB\xFE\xE4\xE5\xE9 \xE8 \xE2\xF1\xE5\xF5 "
      "\xE2\xE5\xF9\xE5\xE9 "};
  ExpectRandomPagesAsReference(pieces, 2026, 120, 3000, "random page ");
}

// Tags with values of both quotes, unquoted and odd ones, quotes and "=" in
// text and in names, long enough that the context reads many blocks of them
// at a time.
TEST(MarkupContext, RandomTagsAndValuesMatchTheReference) {
  const char* pieces[] = {
      "<a",    "<td",         "<strong",  "<style",   "<script>",    "</a>",
      "</p",   ">",           " ",        "\n",       "href",        "=",
      "\"",    "'",           "=\"",      "='",       "x",           "it's",
      "a=b",   "<a=",         "\"x'y\"",  "'x\"y'",   "<!--",        "-->",
      "<!DOC", "<?",          "\xC6",     "text ",    "&amp;",       "/",
      "<",     "<title>",     "</title>", "= \"",     "<b c=\">\">", "<i j='<k>' l=\"'\">",
      "<br/>", "</a=\"x>\">", "'a=\"b'",  "\"a='b\"", "a=b=\"c>d\"", "a==\"x>y\""};
  ExpectRandomPagesAsReference(pieces, 33, 300, 1500, "random tags ");
}

// Tags whose values a reader that pairs quotes blindly gets wrong, at every
// place in the blocks the context reads, between text and tags, after text
// long enough that the context reads its way there in whole blocks.
TEST(MarkupContext, OddValuesMatchTheReferenceWherever) {
  const char* tags[] = {"<p a=b=\"c>d\">", "<p a==\"x>y\">", "</a=\"x>\">",
                        "<i j='a=\"b' k=\"c>d\">", "<i j=\"a='b\" k='c>d'>", "<a=\"x>\">",
                        "<b c= \"d>e\">", "<b c=d\"e>f\">", "<b c=\"d\"e=\"f>g\">",
                        // Each ends before a tag whose value the blind pairing would close.
                        "<p a=b=\"c> <q d=\">", "<p a==\"c> <q d=\">", "</a=\"c> <q d=\">",
                        "<i j='a=\"b' k=\"c> <q d=\">",
                        // A value ending in "=" reads as an opening quote to one that loses count.
                        "<p a=\"x=\" b=\"c>d\">", "<p a='x=' b='c>d'>"};
  std::mt19937 random(64);
  for (const char* tag : tags) {
    for (std::size_t shift = 0; shift < 80; ++shift) {
      const std::string page = "<p>" + std::string(300, 'w') + std::string(shift, 'x') +
                               "<p>text " + tag + " text \"q\" <br>" + std::string(400, 'y') +
                               "<a href=\"z\">";
      ExpectSameAsReference(page, random, std::string(tag) + " after " + std::to_string(shift));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
