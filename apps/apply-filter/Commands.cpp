// list, run, select and state: the catalog as a table; one filter over many images (chosen by
// name, index or saved state); the selection dialog for one image; what a saved state holds.
// Outputs only after success.
#include "Commands.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>
#include <set>

#include "FileSystem.h"
#include "FilterSession.h"
#include "ImageJob.h"
#include "ImageMetadata.h"
#include "Leftovers.h"
#include "OwnerWindow.h"
#include "ParallelBatch.h"
#include "ParameterOverrides.h"
#include "Picture.h"
#include "StateDescription.h"
#include "StateFile.h"
#include "ToolError.h"
#include "support/WideText.h"
#include "filterhost/filterhost_c.h"

namespace {

struct Job {
  std::string input;   // absolute
  std::string output;  // absolute
  PictureFormat format;
};

bool endsWithSlash(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

struct Plan {
  std::vector<Job> jobs;
  std::string folder;  // the output folder to make before the first write; empty for a file
};

std::string parentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? "" : path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
}

std::string temporaryFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return length == 0 || length > MAX_PATH ? std::string() : support::toUtf8(std::wstring(folder, length));
}

// What runs killed outright left in the folders this one writes to, and in the temporary folder
// (a parallel batch's state and catalog), goes before anything is written.
void removeLeftovers(const Plan& plan) {
  std::set<std::string> folders;
  for (const Job& job : plan.jobs) folders.insert(parentFolder(job.output));
  folders.insert(temporaryFolder());
  for (const std::string& folder : folders)
    if (!folder.empty()) leftovers::removeFrom(folder);
}

// The extension of an input's output in a folder: --format, else the input's own where the tool
// writes that format (as typed: "photo.JPEG" stays .JPEG), else png (GIF, TGA).
std::string outputExtension(const std::string& input, const Options& options) {
  if (options.format) return *options.format;
  const std::string extension = files::extension(input);
  for (const char* writable : {"png", "jpg", "jpeg", "tif", "tiff", "bmp"})
    if (extension == writable) return input.substr(input.size() - extension.size());
  return "png";
}

// The file name of an input's output in a folder: --name with {stem} and {ext} replaced.
std::string outputName(const std::string& input, const Options& options) {
  std::string name = options.name.value_or("{stem}.{ext}");
  const std::pair<const char*, std::string> fields[] = {{"{stem}", files::stem(input)},
                                                        {"{ext}", outputExtension(input, options)}};
  for (const auto& [field, value] : fields)
    for (size_t at = 0; (at = name.find(field, at)) != std::string::npos; at += value.size())
      name.replace(at, std::string(field).size(), value);
  return name;
}

// Where each input's result goes: --out is a file for one input, else a folder of files named
// after the inputs, in their formats (--format, --name). Decided before anything runs, so that a
// clash, an existing file under --no-overwrite or a missing folder is reported up front; nothing
// is created here.
Plan planJobs(const Options& options) {
  const std::string out = files::absolutePath(*options.out);
  const bool intoFolder = options.inputs.size() > 1 || endsWithSlash(*options.out) || files::isFolder(out);
  if (!intoFolder && options.format)
    throw UsageError{"--format names the format of a folder output; a file's extension names its own"};
  if (!intoFolder && options.name) throw UsageError{"--name names the files of a folder output"};
  std::vector<Job> jobs;
  std::set<std::string> outputs;
  for (const std::string& input : options.inputs) {
    Job job;
    job.input = files::absolutePath(input);
    job.output = intoFolder ? files::joinPath(out, outputName(job.input, options)) : out;
    job.format = formatForOutput(job.output);
    if (!options.overwrite && files::isFile(job.output))
      throw ToolError(files::shownPath(job.output), "exists, and --no-overwrite keeps it (nothing was written)");
    std::string key = job.output;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!outputs.insert(key).second)
      throw ToolError(input,
                      "another input has the same name, so both would be written to " + files::shownPath(job.output));
    jobs.push_back(job);
  }
  return {jobs, intoFolder ? out : ""};
}

// A file output (or saved state) whose folder is missing is refused before the filter runs;
// an output folder is made later, with its parents, once everything is known to be right.
void checkOutputFolders(const Plan& plan, const Options& options) {
  auto check = [](const std::string& typed, const std::string& absolute) {
    const std::string parent = parentFolder(absolute);
    if (!parent.empty() && !files::isFolder(parent)) throw ToolError(typed, "its folder does not exist");
  };
  if (plan.folder.empty()) check(*options.out, plan.jobs[0].output);
  if (options.saveState) check(*options.saveState, files::absolutePath(*options.saveState));
}

// Missing, unreadable or oversized inputs are found before the first image is filtered.
void checkInputs(const std::vector<Job>& jobs, const Options& options) {
  for (size_t i = 0; i < jobs.size(); ++i) {
    try {
      checkPictureFile(jobs[i].input, jobs[i].format);
    } catch (ToolError& error) {
      error.subject = options.inputs[i];
      throw;
    }
  }
}

void writeStateFile(const FilterSession& session, const std::string& path) {
  const std::vector<unsigned char> blob = session.state();
  if (blob.empty()) throw ToolError(path, "the filter left no state to save");
  files::replaceFile(files::absolutePath(path), std::vector<uint8_t>(blob.begin(), blob.end()));
}

void saveState(const FilterSession& session, const std::string& path) { writeStateFile(session, path); }

// The state handed to the workers of one batch, removed when the batch ends, however it ends.
// A file of the temporary folder named with this process's mark and the suffix (Leftovers.h);
// empty when not wanted.
struct TemporaryFile {
  TemporaryFile(bool wanted, const char* suffix) {
    if (!wanted) return;
    const std::string folder = temporaryFolder();
    if (folder.empty()) throw ToolError("", "no folder for temporary files");
    path = files::joinPath(folder, leftovers::ownMark() + suffix);
  }
  ~TemporaryFile() {
    if (!path.empty()) DeleteFileW(support::toWide(path).c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  std::string path;
};

// The state a run restores, read and changed by --set before anything runs: --state, --preset,
// or a state of --filter's choice that carries only the overrides. Nothing for a plain --filter
// or --index, whose filter takes its settings itself.
struct RunState {
  std::string subject;  // the file (or filter) that error messages name
  SavedState saved;
};

OpenState openForRun(const Options& options) {
  if (options.state) return openStateFile(files::absolutePath(*options.state));
  return openPresetFile(files::absolutePath(*options.preset));
}

std::optional<RunState> stateForRun(const Options& options) {
  if (!options.state && !options.preset) return std::nullopt;
  const std::string& subject = options.state ? *options.state : *options.preset;
  if (options.state && options.overrides.empty()) return RunState{subject, readStateFile(files::absolutePath(subject))};
  const OpenState state = openForRun(options);
  applyOverrides(state, options.overrides);
  return RunState{subject, savedStateOf(state, subject)};
}

// --filter or --index with --set: a state for the chosen filter with the overrides as its only
// settings, which the filter plays back without asking for others.
RunState overridesFor(const FilterSession& session, int index, const Options& options) {
  const CatalogRow row = session.catalog()[static_cast<size_t>(index)];
  filterhost_state* created = filterhost_state_create(row.name.c_str(), row.module.c_str());
  if (created == nullptr) throw std::bad_alloc();
  const OpenState state(created);
  applyOverrides(state, options.overrides);
  return RunState{row.name, savedStateOf(state, row.name)};
}

std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

namespace {

int listFiltersJson(const FilterSession& session, const std::vector<CatalogRow>& rows, bool verbose) {
  nlohmann::ordered_json list;
  list["filters"] = nlohmann::ordered_json::array();
  for (const CatalogRow& row : rows) {
    nlohmann::ordered_json filter;
    filter["index"] = row.index;
    filter["name"] = row.name;
    filter["category"] = row.category;
    filter["bits"] = row.addressBits;
    filter["module"] = row.module;
    list["filters"].push_back(std::move(filter));
  }
  if (verbose) {
    list["refused"] = nlohmann::ordered_json::array();
    for (const RefusedRow& row : session.refused())
      list["refused"].push_back(nlohmann::ordered_json{{"module", row.module}, {"reason", row.reason}});
  }
  std::fputs((list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n").c_str(), stdout);
  return 0;
}

}  // namespace

int listFilters(const Options& options) {
  FilterSession session(options.plugins, options.recursive, options.verbose);
  const std::vector<CatalogRow> rows = session.catalog();
  if (options.json) return listFiltersJson(session, rows, options.verbose);
  size_t nameWidth = 4, categoryWidth = 8;
  for (const CatalogRow& row : rows) {
    nameWidth = std::max(nameWidth, row.name.size());
    categoryWidth = std::max(categoryWidth, row.category.size());
  }
  // The bits column says ".NET" too for a module with managed code: "64 .NET".
  size_t bitsWidth = 4;
  for (const CatalogRow& row : rows) bitsWidth = std::max(bitsWidth, row.managed ? size_t{7} : size_t{2});
  std::printf("%-5s  %s  %s  %s  %s\n", "index", padded("name", nameWidth).c_str(),
              padded("category", categoryWidth).c_str(), padded("bits", bitsWidth).c_str(), "module");
  for (const CatalogRow& row : rows) {
    const std::string bits = std::to_string(row.addressBits) + (row.managed ? " .NET" : "");
    std::printf("%5d  %s  %s  %*s  %s\n", row.index, padded(row.name, nameWidth).c_str(),
                padded(row.category, categoryWidth).c_str(), static_cast<int>(bitsWidth), bits.c_str(),
                files::shownPath(row.module).c_str());
  }
  if (options.verbose) {
    const std::vector<RefusedRow> refused = session.refused();
    std::printf("\nnot listed: %zu %s\n", refused.size(), refused.size() == 1 ? "file" : "files");
    for (const RefusedRow& row : refused)
      std::printf("  %s: %s\n", files::shownPath(row.module).c_str(), row.reason.c_str());
  }
  return 0;
}

int runFilter(const Options& options) {
  std::optional<RunState> restored = stateForRun(options);
  const Plan plan = planJobs(options);
  const std::vector<Job>& jobs = plan.jobs;
  // A batch of several images is shared between this process and worker processes, N at once
  // in all. The first image stays here: its run may ask for the filter's settings, and its state
  // then serves every other one.
  const size_t processes = std::min<size_t>(static_cast<size_t>(options.jobs.value_or(processorCount())), jobs.size());
  const int workers = static_cast<int>(processes) - 1;
  const bool parallel = workers > 0;
  // Removed when the batch ends, however it ends, after the workers (declared before the pool):
  // the scan's findings, which spare each worker opening the modules again, and the state that
  // the workers restore.
  const TemporaryFile catalogCache(parallel, ".catalog");
  const TemporaryFile handedState(parallel, ".state");
  // The worker processes start first: under Wine a process takes a good part of a second to
  // start on a busy machine, which the checks, the scan and the first image below then overlap.
  // They wait for the state; a batch that stops before it sends none, and they end unused.
  std::optional<WorkerPool> pool;
  if (parallel) {
    std::vector<BatchImage> images;
    for (size_t j = 0; j < jobs.size(); ++j) images.push_back({options.inputs[j], jobs[j].input, jobs[j].output});
    pool.emplace(options, catalogCache.path, std::move(images), workers);
  }
  checkInputs(jobs, options);
  checkOutputFolders(plan, options);
  removeLeftovers(plan);

  FilterSession session(options.plugins, options.recursive, false, options.isolate, catalogCache.path);
  session.setColours(options.foreground, options.background);
  // A hang here ends the process from another thread, past every destructor: what they would
  // remove goes first.
  // The images before the one that hangs are reported as they would be after a failure.
  struct HangCleanup {
    const TemporaryFile* files[2];
    std::optional<WorkerPool>* pool;
    size_t current = 0;  // the image this process filters
    std::function<void(size_t, long long, const std::string&)> progress;
  } cleanup{{&catalogCache, &handedState}, &pool, 0, {}};
  session.limitRuns(
      options.timeout.value_or(defaultTimeoutSeconds),
      [](void* context, const std::string& subject, const std::string& cause) {
        auto* left = static_cast<HangCleanup*>(context);
        if (*left->pool && left->progress) (*left->pool)->abandonAt(left->current, left->progress);
        std::fprintf(stderr, "apply-filter: %s: %s\n", subject.c_str(), cause.c_str());
        std::fflush(stderr);
        for (const TemporaryFile* file : left->files)
          if (!file->path.empty()) DeleteFileW(support::toWide(file->path).c_str());
      },
      &cleanup);
  if (!restored) {
    const std::string* name = options.filter ? &*options.filter : nullptr;
    const int* index = options.index ? &*options.index : nullptr;
    if (options.overrides.empty())
      session.choose(name, index);
    else
      restored = overridesFor(session, session.find(name, index), options);
  }
  if (restored) session.restore(restored->subject, restored->saved.blob, restored->saved.filterName);
  const ImageSettings settings = imageSettings(options, session);
  if (!plan.folder.empty()) files::createFolders(plan.folder);
  // The bar or lines of the images filtered here; workers show none, each image's line says it.
  ProgressDisplay display(progressStyleFor(options.quiet));
  session.showProgress(&display);

  // --quiet: errors and the notes on what an image lost, nothing else.
  auto progress = [&](size_t i, long long milliseconds, const std::string& note) {
    printNote(note);
    if (options.quiet) return;
    std::printf("[%zu/%zu] %s -> %s, %lld ms\n", i + 1, jobs.size(), options.inputs[i].c_str(),
                files::shownPath(jobs[i].output).c_str(), milliseconds);
    std::fflush(stdout);
  };
  // A saved state given serves the workers at once, as the very bytes this process restored
  // (--save-state may replace the file).
  if (pool && restored) {
    files::replaceFile(handedState.path, restored->saved.blob);
    pool->start(handedState.path, 1, session.filterName());
  }
  // The first image is written at once; the batch's others under their staging names, which the
  // pool renames in input order.
  cleanup.progress = progress;
  auto filterHere = [&](size_t i, long long& milliseconds) {
    cleanup.current = i;
    const auto started = std::chrono::steady_clock::now();
    const std::string note = filterImage(session, options.inputs[i], jobs[i].input, jobs[i].output, settings,
                                         i > 0 && pool ? pool->stagingName(i) : std::string());
    milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    return note;
  };
  for (size_t i = 0; i < jobs.size(); ++i) {
    long long milliseconds = 0;
    const std::string note = filterHere(i, milliseconds);
    if (i == 0 && options.saveState) saveState(session, *options.saveState);
    progress(i, milliseconds, note);
    if (pool) {
      if (!restored) {
        writeStateFile(session, handedState.path);
        pool->start(handedState.path, 1, session.filterName());
      }
      // From here on this process is one of the batch's: its images show no bar of their own
      // either, and the lines of the images done elsewhere come between its own.
      session.showProgress(nullptr);
      while (const std::optional<size_t> next = pool->claim()) {
        try {
          const std::string nextNote = filterHere(*next, milliseconds);
          pool->succeeded(*next, milliseconds, nextNote);
        } catch (const ToolError& error) {
          pool->failed(*next, error);
        }
        pool->report(progress);
      }
      pool->finish(progress);
      break;
    }
  }
  return 0;
}

int selectFilter(const Options& options) {
  if (!displayAvailable())
    throw ToolError("",
                    "'select' shows dialogs and needs a display, and there is none (DISPLAY is not set): run "
                    "it on the desktop, over ssh -X or under xvfb-run");
  const Plan plan = planJobs(options);
  const std::vector<Job>& jobs = plan.jobs;
  checkInputs(jobs, options);
  checkOutputFolders(plan, options);
  removeLeftovers(plan);
  FilterSession session(options.plugins, options.recursive, false, options.isolate);
  session.setColours(options.foreground, options.background);
  session.limitRuns(options.timeout.value_or(defaultTimeoutSeconds));
  if (!plan.folder.empty()) files::createFolders(plan.folder);
  ProgressDisplay progress(progressStyleFor(options.quiet));
  session.showProgress(&progress);
  const std::vector<uint8_t> bytes = files::readWholeFile(jobs[0].input);
  Picture picture = readPicture(jobs[0].input, bytes);
  const ImageSettings settings = imageSettings(options, session);
  const std::vector<uint8_t>* mask = selectionFor(picture, settings);
  const metadata::Metadata carried = metadataOf(bytes);
  session.selectAndApply(picture, mask, options.inputs[0]);
  files::replaceFile(jobs[0].output,
                     encodePicture(picture, jobs[0].format, settings.encoding, carried, jobs[0].output));
  if (options.saveState) saveState(session, *options.saveState);
  if (!options.quiet)
    std::printf("%s: %s -> %s\n", session.filterName().c_str(), options.inputs[0].c_str(),
                files::shownPath(jobs[0].output).c_str());
  return 0;
}

int showAbout(const Options& options) {
  if (!displayAvailable())
    throw ToolError("",
                    "'about' shows a window and needs a display, and there is none (DISPLAY is not set): run "
                    "it on the desktop, over ssh -X or under xvfb-run");
  FilterSession session(options.plugins, options.recursive);
  const std::string* name = options.filter ? &*options.filter : nullptr;
  const int* index = options.index ? &*options.index : nullptr;
  const int found = session.find(name, index);
  const std::string filter = session.catalog()[static_cast<size_t>(found)].name;
  if (!session.showAbout(found)) throw ToolError(filter, "this filter has no About box");
  return 0;
}

int showState(const Options& options) {
  OpenState state = openStateFile(files::absolutePath(options.inputs[0]));
  // The module's path as the user names files (a Linux path under the launcher).
  const std::string shown = files::shownPath(filterhost_state_module_path(state.get()));
  filterhost_state_set_filter(state.get(), filterhost_state_filter_name(state.get()), shown.c_str());
  const std::string text = options.json ? presetTextOf(state) : describeState(state);
  std::fputs(text.c_str(), stdout);
  return 0;
}

int makeState(const Options& options) {
  const OpenState state = openPresetFile(files::absolutePath(options.inputs[0]));
  applyOverrides(state, options.overrides);
  const SavedState saved = savedStateOf(state, options.inputs[0]);
  const std::string out = files::absolutePath(*options.out);
  const std::string parent = parentFolder(out);
  if (!parent.empty() && !files::isFolder(parent)) throw ToolError(*options.out, "its folder does not exist");
  files::replaceFile(out, saved.blob);
  return 0;
}
