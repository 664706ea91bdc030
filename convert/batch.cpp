#include "convert/batch.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "convert/journal/content_hash.h"
#include "convert/links/lower_cased_path.h"
#include "convert/links/run_links.h"
#include "convert/page/charset_meta.h"
#include "convert/page/markup_context.h"
#include "convert/page/page_encoding.h"
#include "convert/page/transcode.h"
#include "convert/repair_step.h"
#include "platform/file_identity.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "textlib/byte_maps.h"
#include "textlib/encodings.h"

namespace convert {

SkipReason LoadPage(const std::string& path, Document& doc, std::string* content_hash,
                    bool keep_no_page, LineBreaks breaks, platform::HeldFile* held) {
  std::optional<std::string> raw =
      platform::ReadRegularFile(path, kBatchPageLimit, doc.TakeRoom(), held);
  if (!raw) return platform::IdentityOf(path) ? SkipReason::kNotAFile : SkipReason::kNoSuchFile;
  const bool no_page = std::memchr(raw->data(), '\0', raw->size()) != nullptr;
  if (no_page && !keep_no_page) return SkipReason::kHoldsZeroByte;
  if (content_hash != nullptr) *content_hash = ContentHash(*raw);
  if (no_page) {
    doc.Replace(std::move(*raw));  // as it stands: no line break or byte changed
    return SkipReason::kHoldsZeroByte;
  }
  doc.SetKind(PageKindOf(path));
  if (breaks == LineBreaks::kKept) {
    doc.TakeAsIs(std::move(*raw));
    return SkipReason::kNone;
  }
  if (raw->size() <= kMemoCapacity / 2) {
    doc.Take(std::move(*raw));  // within the capacity even with every break doubled
    return SkipReason::kNone;
  }
  // A long page may pass the capacity once its breaks are CR LF: it is held
  // all the same, as the page it converts into may be.
  std::string text = NormalizeLineBreaks(*raw);
  // Normalising only ever adds bytes: the same length means the same text.
  if (text.size() == raw->size() && text.size() <= kMemoCapacity) {
    doc.Take(std::move(*raw));
  } else {
    doc.Replace(std::move(text));
  }
  return SkipReason::kNone;
}

bool Convertible(Charset from, const RecodeSettings& settings) {
  // A page in the replacement encoding reads as one U+FFFD: nothing to keep.
  return from != settings.target && from != Charset::kReplacement &&
         (!settings.letters_only || textlib::LetterRecodingBetween(from, settings.target));
}

SkipReason ConvertText(Charset from, const RecodeSettings& settings, PageKind kind, Document& doc,
                       RecodeResult& result) {
  if (settings.letters_only) {
    doc.RecodeText(*textlib::LetterRecodingBetween(from, settings.target));
    return SkipReason::kNone;
  }
  // Written over, not cleared: only what the page outgrows is filled first.
  std::string out = doc.TakeRoom();
  std::vector<Declaration> metas = doc.Metas();
  const SkipReason reason = ConvertInto(from, settings, kind, doc.Text(), out, result, &metas);
  if (reason == SkipReason::kNone) doc.ReplaceKnowingMetas(std::move(out), std::move(metas));
  return reason;
}

SkipReason ConvertInto(Charset from, const RecodeSettings& settings, PageKind kind,
                       std::string_view text, std::string& out, RecodeResult& result,
                       std::vector<Declaration>* metas) {
  if (settings.letters_only) {
    // The byte maps move no byte: the metas stay where they are.
    out.assign(text);
    RecodeLetters(*textlib::LetterRecodingBetween(from, settings.target), out);
    return SkipReason::kNone;
  }
  Transcoded converted;
  std::vector<std::size_t> bounds;
  // The metas' labels are written in the target's name as the text goes by,
  // rather than by a second pass over the converted page.
  std::vector<std::uint8_t> relabel;
  if (metas != nullptr) {
    bounds = LabelBounds(*metas);
    for (const Declaration& d : *metas) relabel.push_back(d.names && *d.names != settings.target);
  }
  TranscodeInto(text, from, settings.target, kind, out, converted, bounds,
                {relabel, textlib::EncodingOf(settings.target).name});
  if (metas != nullptr) {
    MoveLabels(*metas, bounds);
    for (std::size_t k = 0; k < metas->size(); ++k) {
      if (relabel[k] != 0) (*metas)[k].names = settings.target;
    }
  }
  switch (converted.failure) {
    case TranscodeFailure::kNone:
      break;
    case TranscodeFailure::kInvalidUtf8:
      return SkipReason::kInvalidUtf8;
    case TranscodeFailure::kNoEscape:
      result.unwritable = converted.unwritable;
      return SkipReason::kNoEscapeFits;
  }
  result.references += converted.references;
  return SkipReason::kNone;
}

namespace {

// Converts the loaded page from its source encoding to the target, or says
// why it cannot be; repairs text decoded twice first when asked.
void Convert(const std::string& path, const RecodeSettings& settings, Document& doc,
             RecodeResult& result) {
  const bool repairing = settings.repair_double_decoded && !settings.letters_only;
  std::optional<PageEncoding> page;
  if (repairing) page = EncodingOfPage(doc);
  const Source source = page ? ChooseSource(*page, settings.detect_encoding)
                             : ChooseSource(doc, settings.detect_encoding);
  // A page kept in its encoding is not left undeclared by a conversion.
  result.undeclared = !source.from && !settings.keep_encoding;
  const bool converting = !settings.keep_encoding && source.from &&
                          *source.from != settings.target && Convertible(*source.from, settings);
  RepairStep repair{source.from, {}};
  if (repairing) {
    repair = RepairDoubleDecodedText(*page, source, converting, PageKindOf(path), doc, result);
  }
  if (settings.keep_encoding) return;
  if (!source.from || (*source.from == settings.target && !source.by_content)) return;
  // Already in the target, only its declaration was wrong or missing; or
  // letters only, where no byte map leads.
  if (*source.from != settings.target) {
    if (!converting) return;
    if (repair.text_in != settings.target) {
      result.reason = ConvertText(*repair.text_in, settings, PageKindOf(path), doc, result);
    }
    if (result.reason != SkipReason::kNone) {
      if (!repair.loaded.empty()) doc.Replace(std::move(repair.loaded));
      result.outcome = Outcome::kSkipped;
      return;
    }
  }
  if (source.by_content) {
    DeclareCharset(doc, settings.target);
  } else {
    doc.RewriteCharset(settings.target);
  }
  result.outcome = Outcome::kConverted;
}

// Points the page's references to renamed files at their new names.
void RewriteLinks(const RecodeSettings& settings, Document& doc, RecodeResult& result) {
  if (settings.links == nullptr) return;
  std::string rewritten;
  // A UTF-8 name stands raw only in a page read as UTF-8 before and after.
  const bool page_utf8 = settings.names != nullptr &&
                         ChooseSource(doc, settings.detect_encoding).from == Charset::kUtf8 &&
                         (settings.keep_encoding || settings.target == Charset::kUtf8);
  result.links = RewriteRunLinks(*settings.links, doc.Text(), result.saved_path, rewritten,
                                 &result.absolute_base, page_utf8);
  if (result.links != 0) doc.Replace(std::move(rewritten));
}

// The path the page is saved under.
void ChooseSavedPath(const std::string& path, const RecodeSettings& settings,
                     RecodeResult& result) {
  if (settings.names != nullptr) {
    const PlannedName planned = settings.names->OfFile(path);
    // The listed spelling of its folder is kept: only the name moves.
    result.saved_path = planned.to == planned.from
                            ? path
                            : platform::FolderPart(path) + platform::NamePart(planned.to);
    result.name_case_kept = planned.case_kept;
    result.name_kept = planned.kept;
    if (!planned.wanted.empty()) {
      result.wanted_path = platform::FolderPart(path) + platform::NamePart(planned.wanted);
    }
  } else if (settings.lowercase_names) {
    CasedPath cased = LowerCaseFileName(path);
    result.saved_path = std::move(cased.path);
    result.name_case_kept = cased.case_kept;
  } else {
    result.saved_path = path;
  }
}

// Writes the text to a temporary file, to be put in place under the saved
// path by committing pending (the write only checked on a dry run).
void PrepareWrite(const std::string& path, const RecodeSettings& settings, const Document& doc,
                  PreparedSave& prepared) {
  const std::string& saved = prepared.result.saved_path;
  const bool renamed = saved != path;
  if (settings.dry_run) {
    renamed ? platform::CheckRenamable(path, saved) : platform::CheckReplaceable(path);
  } else if (renamed) {
    prepared.pending =
        platform::PrepareReplaceRenamed(path, saved, doc.Text(), settings.durability);
  } else {
    prepared.pending = platform::PrepareReplace(path, doc.Text(), settings.durability);
  }
}

// A page the run cannot convert still follows the names: it moves to the new
// name every other page already points at, and its own links follow; the
// rest of its text stays as it was read.
void FollowNamesUnconverted(const std::string& path, const RecodeSettings& settings,
                            const Document& doc, PreparedSave& prepared) {
  RecodeResult& result = prepared.result;
  if (result.saved_path == path && result.links == 0) {
    result.saved_path.clear();
    return;
  }
  PrepareWrite(path, settings, doc, prepared);
}

}  // namespace

PreparedSave PrepareSave(const std::string& path, const RecodeSettings& settings, Document& doc) {
  PreparedSave prepared;
  RecodeResult& result = prepared.result;
  ChooseSavedPath(path, settings, result);
  // Links to names moved to UTF-8 are rewritten before the conversion: the
  // escapes they take read the same in every encoding.
  if (settings.names != nullptr) RewriteLinks(settings, doc, result);
  Convert(path, settings, doc, result);
  if (result.outcome == Outcome::kSkipped) {
    if (settings.names != nullptr) {
      FollowNamesUnconverted(path, settings, doc, prepared);
    } else {
      result.saved_path.clear();
    }
    return prepared;
  }
  if (settings.names == nullptr) RewriteLinks(settings, doc, result);
  const bool renamed = result.saved_path != path;
  // Known from the load, without comparing: rewriting would change nothing
  // but the file's identity and time. A page kept in its encoding (following
  // names, or repaired) is written only when its name, its links or its text
  // change.
  const bool nothing_changed = settings.keep_encoding && result.repaired == 0 && result.links == 0;
  if (!renamed && (doc.AsTaken() || nothing_changed)) {
    result.outcome = Outcome::kLeftAsIs;
    result.declared = doc.DetectCharset();
    return prepared;
  }
  PrepareWrite(path, settings, doc, prepared);
  return prepared;
}

PreparedSave PrepareMoveWhole(const std::string& path, const RecodeSettings& settings,
                              const Document& doc) {
  PreparedSave prepared;
  RecodeResult& result = prepared.result;
  result.outcome = Outcome::kSkipped;
  result.reason = SkipReason::kHoldsZeroByte;
  ChooseSavedPath(path, settings, result);
  if (result.saved_path == path) {
    result.saved_path.clear();
    return prepared;
  }
  result.outcome = Outcome::kUnchanged;
  result.reason = SkipReason::kNone;
  PrepareWrite(path, settings, doc, prepared);
  return prepared;
}

RecodeResult ConvertLoaded(const std::string& name, const RecodeSettings& settings, Document& doc) {
  RecodeResult result;
  Convert(name, settings, doc, result);
  return result;
}

}  // namespace convert
