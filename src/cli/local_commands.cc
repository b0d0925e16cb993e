/*
 * Prepares and runs the commands that work on local files and folders: convert, sort, install and
 * folder. Each Prepare function checks the parsed arguments before start-up and either returns a
 * usage error text or stores in *run a lambda holding a copy of its job, to be run after start-up.
 * A convert or sort run first sets the chosen code page and warns about input that looks like
 * another code page. It then runs the word-list engine under a ProgressLine and turns an
 * EInOutError into one failure line on standard error and exit status 1. For sort, input that
 * cannot be read as a file is first copied into an unnamed temporary file.
 */
#include "cli/local_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/failure.h"
#include "cli/progress.h"
#include "cli/usage.h"
#include "frame/fileutil.h"
#include "frame/folders.h"
#include "frame/short_string.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/inout_error.h"
#include "platform/message_sink.h"
#include "wordlist/convert.h"
#include "wordlist/input_check.h"
#include "wordlist/sort.h"

namespace duduved {
namespace {

constexpr KnownOption kConvertOptions[] = {{"--codepage", true}, {"--json", false}};
constexpr KnownOption kSortOptions[] = {{"--codepage", true}};
constexpr char kStandardInput[] = "-";
// The spool reads and writes in pieces of 1048576 bytes.
constexpr size_t kSpoolPiece = size_t{1} << 20;

// A word list name as the messages show it.
std::string Shown(const std::string& name) {
  return name == kStandardInput ? "standard input" : name;
}

std::string ParseCodePageOption(const ParsedArguments& parsed, std::optional<CodePage>* out) {
  // Every --codepage is checked in turn: the first unknown one stops with an error, otherwise the
  // last one given wins. With none given, *out stays empty and the stored code page is kept.
  for (const GivenOption& option : parsed.options) {
    if (option.name != "--codepage") continue;
    CodePage code_page;
    if (!ParseCodePage(option.value, &code_page)) {
      return "unknown code page '" + option.value + "' (cp1252 or utf-8)";
    }
    *out = code_page;
  }
  return {};
}

// The order in which the engines compare a run's names: the first two that are one file.
bool FindSameFiles(const std::vector<std::string>& names, std::string* first, std::string* second) {
  // Pairs are tried in index order, (0,1), (0,2), then (1,2). With the word list at index 0, a
  // clash with the word list is found before a clash between the two outputs.
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j) {
      if (IsSameFile(IdentifyFile(names[i]), IdentifyFile(names[j]))) {
        *first = names[i];
        *second = names[j];
        return true;
      }
    }
  }
  return false;
}

// Reports a file error that ended a run of `operation` over `files`, then the engine's message.
int ReportRunError(const std::string& operation, const EInOutError& error, const RunFiles& files,
                   bool derived_names, const char* usage) {
  // The engine refused because two of the run's names are one file. The pair is found again here
  // to tell which output is at fault, and it is named second.
  if (error.Code() == kErrorSameFile) {
    std::vector<std::string> names = {files.input};
    names.insert(names.end(), files.outputs.begin(), files.outputs.end());
    std::string first, second;
    if (FindSameFiles(names, &first, &second)) {
      ReportFailure(operation, second,
                    first == files.input ? "an output may not be the word list itself"
                                         : "the two outputs may not be one file");
    } else {
      // No pair is one file when looked at now, so only the word list is named.
      ReportFailure(operation, Shown(files.input), "two names of one file");
    }
    ShowErrorBox(error.what());
    // The outputs were derived from WORDLIST, so the user is told to name them on the command
    // line.
    if (derived_names) {
      std::fprintf(stderr, "duduved-cli: name the output yourself: duduved-cli %s\n", usage);
    }
    return kExitFailed;
  }
  // For any other error code, DiagnoseFileFailure chooses which of the run's files to name and the
  // reason to give.
  const FileFault fault = DiagnoseFileFailure(error.Code(), files);
  ReportFailure(operation, Shown(fault.file), fault.reason);
  ShowErrorBox(error.what());
  return kExitFailed;
}

std::string ConcernText(InputConcern concern, const InputSample& sample) {
  const std::string counts = std::to_string(sample.non_ascii) + " non-ASCII bytes sampled";
  switch (concern) {
    case InputConcern::kHoldsNul:
      return "holds NUL bytes: probably not a word list (UTF-16 text must first be converted to "
             "UTF-8, then use --codepage utf-8)";
    case InputConcern::kLooksUtf8:
      return "looks like UTF-8 (" + std::to_string(sample.in_utf8_forms) + " of " + counts +
             " form UTF-8 characters) but is read as Windows-1252; use --codepage utf-8";
    case InputConcern::kNotUtf8:
      // The invalid bytes are the sampled non-ASCII bytes not in UTF-8 forms. With 40 sampled and
      // 30 in forms, this reads "10 of 40 non-ASCII bytes sampled are not".
      return "is not valid UTF-8 (" + std::to_string(sample.non_ascii - sample.in_utf8_forms) +
             " of " + counts +
             " are not) but is read as UTF-8; use --codepage cp1252 if it is "
             "Windows-1252";
  }
  // Reached only for a value outside the three cases, which gives an empty text.
  return {};
}

// Warns when a sample of the word list does not fit the code page in use. Only a regular file
// is looked at (a pipe's bytes would be gone); a file that cannot be read is left to the run.
void WarnAboutInput(const std::string& operation, const std::string& shown,
                    const std::string& path) {
  struct stat st {};
  // stat follows /dev/stdin to what standard input is. A redirected file is sampled, while a pipe
  // or terminal is not regular and is skipped.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  InputSample sample;
  if (SampleWordList(path, &sample) != 0) return;
  // Judged against WordListCodePage, which the run sets from --codepage before calling this. Each
  // concern found gives its own warning.
  for (InputConcern concern : JudgeSample(sample, WordListCodePage())) {
    ReportWarning(operation, shown, ConcernText(concern, sample));
  }
}

// ---- convert ----

struct ConvertJob {
  // Empty when no --codepage was given; the run then keeps the stored code page.
  std::optional<CodePage> code_page;
  bool json = false;
  std::string word_list, corrected, records;
  // True when only WORDLIST was given and the outputs were derived from it.
  bool derived_names = false;
};

void PrintStats(const TConversionStats& stats, bool json) {
  // One table feeds both formats, so the JSON keys and the plain lines come in the same order.
  const struct {
    const char* name;
    int32_t value;
  } fields[] = {{"NonEmptyLines", stats.NonEmptyLines},
                {"WrittenWords", stats.WrittenWords},
                {"LongestLine", stats.LongestLine},
                {"LongestWord", stats.LongestWord},
                {"RecordCount", stats.RecordCount}};
  if (json) {
    std::string text = "{";
    for (const auto& field : fields) {
      // The text is longer than "{" only once a field is in, so every field but the first gets ",
      // " before it: {"NonEmptyLines": 3, "WrittenWords": 2, ...}.
      if (text.size() > 1) text += ", ";
      text.append("\"").append(field.name).append("\": ").append(std::to_string(field.value));
    }
    std::printf("%s}\n", text.c_str());
  } else {
    for (const auto& field : fields) std::printf("%s: %d\n", field.name, field.value);
  }
}

int RunConvert(const ConvertJob& job) {
  // This must come before WarnAboutInput, which judges the sample against the code page in use.
  if (job.code_page) SetWordListCodePage(*job.code_page);
  // Standard input is read as the file it is; a pipe needs nothing more, as convert reads once
  // from the start to the end.
  const std::string input = job.word_list == kStandardInput ? "/dev/stdin" : job.word_list;
  WarnAboutInput("convert", Shown(job.word_list), input);
  const RunFiles files{job.word_list, {job.corrected, job.records}};
  // Clears any fault recorded earlier, so that one from before this run is not taken for its own.
  ClearWriteFault();
  ConversionResult result;
  {
    // The block ends the progress line's life before the result is checked and the counters are
    // printed.
    ProgressLine progress;
    try {
      result = ConvertWordList(input, job.corrected, job.records, {},
                               [&](int64_t done, int64_t total) { progress.Update(done, total); });
    } catch (const EInOutError& error) {
      // The progress line is cleared first, so that the failure lines do not run into it.
      progress.Clear();
      return ReportRunError("convert", error, files, job.derived_names,
                            "convert WORDLIST CORRECTED RECORDS");
    }
  }
  if (!result.began) {
    // The word list or the corrected file could not be opened; its "FEIL" box waits.
    const FileFault fault = DiagnoseFileFailure(0, files);
    ReportFailure("convert", Shown(fault.file), fault.reason);
    return kExitFailed;
  }
  PrintStats(result.stats, job.json);
  return kExitOk;
}

// ---- sort ----

struct SortJob {
  std::optional<CodePage> code_page;
  std::string word_list, output;
  bool derived_name = false;
};

// A word list that cannot be read at any position (standard input, a pipe, a terminal), copied
// into an unnamed temporary file, which the sort then reads as a file.
class SpooledInput {
 public:
  ~SpooledInput() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Copies everything `source` gives; returns an empty text, or the reason it failed.
  std::string Spool(int source, ProgressLine& progress) {
    const char* folder = ::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    folder_ = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    // O_TMPFILE makes a file with no name in the folder, readable and writable only by its owner.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      // A file system without unnamed files: a named one, gone at once.
      std::string pattern = folder_ + "/duduved-cli-XXXXXX";
      fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ < 0)
        return "cannot make a temporary file in " + folder_ + ": " + ReasonForErrno(errno);
      ::unlink(pattern.c_str());
    }
    std::vector<char> buffer(kSpoolPiece);
    int64_t copied = 0;
    for (;;) {
      const ssize_t got = ::read(source, buffer.data(), buffer.size());
      // A read interrupted by a signal is tried again; a read of 0 bytes is the end of the input
      // and a success.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return ReasonForErrno(errno);
      if (got == 0) return {};
      ClearWriteFault();
      if (const int code = WriteAll(fd_, buffer.data(), static_cast<size_t>(got))) {
        const auto fault = LastWriteFault();
        // The recorded write fault's errno is preferred; without one, the reason comes from
        // WriteAll's code.
        return "cannot be copied to a temporary file in " + folder_ + ": " +
               (fault ? ReasonForErrno(fault->err) : ReasonForCode(code));
      }
      copied += got;
      // The total is given as 0 because the size of a pipe or terminal is not known in advance.
      progress.Update(copied, 0);
    }
  }

  // Opening this path reaches the same data through the descriptor, which lets the sort take it by
  // name like any file.
  std::string Name() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
  std::string folder_;
};

// Whether the word list must be copied before the sort: standard input, unless it is a regular
// file, and anything else that is no regular file, block device or folder (a pipe, a terminal).
bool NeedsSpool(const std::string& word_list) {
  struct stat st {};
  // Standard input is spooled unless fstat shows a regular file, for example a redirected file
  // that can be read at any position.
  if (word_list == kStandardInput) return ::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode);
  if (::stat(word_list.c_str(), &st) != 0) return false;  // the sort reports it
  // Regular files, block devices and folders go to the sort by name; the sort reports a folder
  // itself.
  return !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISDIR(st.st_mode);
}

int RunSort(const SortJob& job) {
  if (job.code_page) SetWordListCodePage(*job.code_page);
  // The spool's name replaces this below when the input has to be copied first.
  std::string input = job.word_list == kStandardInput ? "/dev/stdin" : job.word_list;
  SpooledInput spool;
  if (NeedsSpool(job.word_list)) {
    int source = STDIN_FILENO;
    if (job.word_list != kStandardInput) {
      // A named pipe or terminal is opened here, because Spool reads from a descriptor.
      source = ::open(job.word_list.c_str(), O_RDONLY | O_CLOEXEC);
      if (source < 0) {
        ReportFailure("sort", job.word_list, ReasonForErrno(errno));
        return kExitFailed;
      }
    }
    ProgressLine progress;
    const std::string failure = spool.Spool(source, progress);
    // Only a descriptor opened here is closed; standard input stays open.
    if (source != STDIN_FILENO) ::close(source);
    progress.Clear();
    if (!failure.empty()) {
      ReportFailure("sort", Shown(job.word_list), failure);
      return kExitFailed;
    }
    input = spool.Name();
  }
  // After spooling, the sample is taken from the regular temporary file, so piped input is checked
  // too.
  WarnAboutInput("sort", Shown(job.word_list), input);
  const RunFiles files{job.word_list, {job.output}};
  ClearWriteFault();
  ProgressLine progress;
  try {
    SortWordList(
        input, job.output,
        [&](const std::string& text) {
          // Each phase message restarts the progress line before it is printed, so the message
          // does not mix with the progress.
          progress.Restart();
          std::fprintf(stderr, "%s\n", text.c_str());
        },
        [&](int64_t done, int64_t total) { progress.Update(done, total); });
  } catch (const EInOutError& error) {
    progress.Clear();
    return ReportRunError("sort", error, files, job.derived_name, "sort WORDLIST OUT");
  }
  return kExitOk;
}

}  // namespace

std::span<const KnownOption> ConvertCommandOptions() { return kConvertOptions; }
std::span<const KnownOption> SortCommandOptions() { return kSortOptions; }

std::string PrepareConvert(const ParsedArguments& parsed, const CommandContext&, CommandRun* run) {
  ConvertJob job;
  if (std::string error = ParseCodePageOption(parsed, &job.code_page); !error.empty()) {
    return error;
  }
  // Any --json among the options turns JSON output on.
  for (const GivenOption& option : parsed.options) job.json |= option.name == "--json";
  const auto& names = parsed.arguments;
  // Either the word list alone, or all three names; two names are refused.
  if (names.size() != 1 && names.size() != 3) {
    return "convert takes WORDLIST, or WORDLIST CORRECTED RECORDS";
  }
  job.word_list = names[0];
  job.derived_names = names.size() == 1;
  if (job.derived_names && job.word_list == kStandardInput) {
    return "convert - needs CORRECTED and RECORDS: standard input has no name to derive them from";
  }
  // With WORDLIST alone, both outputs come from its name: nb_NO.dic gives nb_NO.txt and nb_NO.rdb.
  job.corrected = names.size() == 3 ? names[1] : ReplaceExtension(names[0], "txt");
  job.records = names.size() == 3 ? names[2] : ReplaceExtension(names[0], "rdb");
  *run = [job] { return RunConvert(job); };
  return {};
}

std::string PrepareSort(const ParsedArguments& parsed, const CommandContext&, CommandRun* run) {
  SortJob job;
  if (std::string error = ParseCodePageOption(parsed, &job.code_page); !error.empty()) {
    return error;
  }
  const auto& names = parsed.arguments;
  if (names.size() != 1 && names.size() != 2) return "sort takes WORDLIST [OUT]";
  job.word_list = names[0];
  job.derived_name = names.size() == 1;
  if (job.derived_name && job.word_list == kStandardInput) {
    return "sort - needs OUT: standard input has no name to derive it from";
  }
  // With WORDLIST alone, the output takes its name with the .txt extension.
  job.output = names.size() == 2 ? names[1] : ReplaceExtension(names[0], "txt");
  *run = [job] { return RunSort(job); };
  return {};
}

std::string PrepareInstall(const ParsedArguments& parsed, const CommandContext&, CommandRun* run) {
  if (!parsed.arguments.empty()) return "install takes no arguments";
  *run = [] {
    // The run only prints ApplicationDataRoot; nothing else is done here.
    std::printf("%s\n", ApplicationDataRoot().c_str());
    return kExitOk;
  };
  return {};
}

std::string CheckFolderName(const std::string& given, std::string* name) {
  std::string cleaned = given;
  // At most one trailing '/' is dropped, and never from a lone "/", which is then refused as
  // absolute. For "a//", the cleaned name "a/" has an empty last part and is refused.
  if (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  const std::string quoted = "'" + given + "'";
  if (cleaned.empty()) return "folder needs a NAME that is not empty";
  if (cleaned.front() == '/') return "folder NAME must be relative, not " + quoted;
  // The key is the name followed by "_folder", and a key holds at most kShortStringSize bytes.
  if (cleaned.size() + 7 > kShortStringSize) return "folder NAME is too long: " + quoted;
  size_t start = 0;
  // Using start <= size also checks the part after the last '/', so a name ending in a second '/'
  // is caught as having an empty part.
  while (start <= cleaned.size()) {
    size_t end = cleaned.find('/', start);
    if (end == std::string::npos) end = cleaned.size();
    const std::string part = cleaned.substr(start, end - start);
    if (part.empty()) return "folder NAME has an empty part: " + quoted;
    if (part == "." || part == "..") return "folder NAME may not hold . or ..: " + quoted;
    if (part.front() == '-') return "folder NAME may not have a part beginning with -: " + quoted;
    for (unsigned char c : part) {
      // Bytes below 0x20, DEL (0x7F) and '=' are refused in every part.
      if (c < 0x20 || c == 0x7F || c == '=') {
        return "folder NAME may not hold control characters or =: " + quoted;
      }
    }
    start = end + 1;
  }
  *name = cleaned;
  return {};
}

// The single NAME is checked here, before start-up. The run passes the cleaned name to GetFolder
// and prints the path it returns.
std::string PrepareFolder(const ParsedArguments& parsed, const CommandContext&, CommandRun* run) {
  if (parsed.arguments.size() != 1) return "folder takes NAME";
  std::string name;
  if (std::string error = CheckFolderName(parsed.arguments[0], &name); !error.empty()) {
    return error;
  }
  *run = [name] {
    std::printf("%s\n", GetFolder(name).c_str());
    return kExitOk;
  };
  return {};
}

}  // namespace duduved
