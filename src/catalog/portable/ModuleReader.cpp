// The property-list pass and, when it lists nothing, the legacy pass, over a module file's
// resource tree; each filter counts only when the export table holds its entry point. Every
// refusal keeps its reason, so that a module that lists nothing can say why.
#include "catalog/portable/ModuleReader.h"

#include <cstdio>
#include <optional>

#include "catalog/portable/PeExports.h"
#include "catalog/portable/PeResources.h"
#include "catalog/portable/PimiParser.h"
#include "catalog/portable/PiplParser.h"

namespace catalog {
namespace {

const catalog::pe::ResourceId propertyListType = catalog::pe::ResourceId::named("PiPL");
const catalog::pe::ResourceId legacyDescriptionType = catalog::pe::ResourceId::named("PiMI");
const catalog::pe::ResourceId legacyFilterMarkType = catalog::pe::ResourceId::named("_8BFM");
constexpr const char* legacyEntryPointStem = "ENTRYPOINT";

// Nothing when the entry point can be called once the module is loaded, else why not.
std::optional<std::string> exportProblem(const catalog::pe::Image& image, const std::string& entryPoint) {
  const catalog::pe::ExportLookup lookup = catalog::pe::findExport(image, entryPoint);
  const std::string quoted = "entry point '" + entryPoint + "'";
  switch (lookup.status) {
    case catalog::pe::ExportStatus::exported:
    case catalog::pe::ExportStatus::forwarded:  // the loader resolves it when the filter is applied
      return std::nullopt;
    case catalog::pe::ExportStatus::missing: return quoted + " is not exported";
    case catalog::pe::ExportStatus::forwardLoop: return quoted + " is forwarded in a loop";
    case catalog::pe::ExportStatus::damaged: return quoted + ": the export table lies outside the file";
  }
  return quoted + " is not exported";
}

std::string machineRefusal(const catalog::pe::Image& image) {
  if (image.machine() == catalog::pe::Machine::x86) return thirtyTwoBitRefusal;
  if (image.machine() == catalog::pe::Machine::x64) return "64-bit";
  char text[64];
  std::snprintf(text, sizeof text, "built for another processor (machine 0x%04X)", image.machineCode());
  return text;
}

class Pass {
 public:
  Pass(const catalog::pe::Image& image, catalog::pe::Machine host) : image_(image), resources_(image), host_(host) {}

  // True when at least one list produced a filter.
  bool readPropertyLists(ModuleReport& report) {
    const std::vector<catalog::pe::Resource> lists = resources_.ofType(propertyListType);
    sawAnything_ = !lists.empty();
    for (const catalog::pe::Resource& list : lists) {
      const std::string which = "property list " + list.name.display();
      if (!list.bytes) {
        note(which + ": its bytes lie outside the file");
        continue;
      }
      catalog::pipl::PropertyListResult result = catalog::pipl::readPropertyList(*list.bytes);
      if (!result.info) {
        note(which + " refused: " + result.refusal);
        continue;
      }
      std::string entryPoint =
          host_ == catalog::pe::Machine::x86 ? result.info->entryPointX86 : result.info->entryPoint;
      if (auto problem = exportProblem(image_, entryPoint)) {
        note(which + ": " + *problem);
        continue;
      }
      report.filters.push_back({std::move(result.info->name), std::move(entryPoint), std::move(result.info->category),
                                list.language, result.info->modes.value_or(run::pixels::classicModes),
                                result.info->straightCases, result.info->refusedCases, result.info->noCopyCases});
    }
    return !report.filters.empty();
  }

  // Descriptions "1", "2", ... up to the first that is missing or whose bytes are unreachable.
  void readLegacyResources(ModuleReport& report) {
    for (unsigned long long number = 1;; ++number) {
      const std::string resourceName = std::to_string(number);
      const std::string which = "legacy filter " + resourceName;
      const catalog::pe::ResourceId id = catalog::pe::ResourceId::named(resourceName);
      const auto description = resources_.find(legacyDescriptionType, id);
      if (!description) return;
      sawAnything_ = true;
      if (!description->bytes) return note(which + ": its bytes lie outside the file");
      if (!resources_.find(legacyFilterMarkType, id)) {
        note(which + ": no _8BFM resource marks it as a filter");
        continue;
      }
      auto name = catalog::pimi::parseLegacyName(*description->bytes);
      if (!name) {
        note(which + ": not a filter description (no name, or no four-space code after it)");
        continue;
      }
      const std::string entryPoint = legacyEntryPointStem + resourceName;
      if (auto problem = exportProblem(image_, entryPoint)) {
        note(which + ": " + *problem);
        continue;
      }
      report.filters.push_back({std::move(*name), entryPoint, {}, description->language});
    }
  }

  std::string refusal() const {
    if (!sawAnything_) return "no property list";
    return reasons_.empty() ? "no property list" : reasons_;
  }

 private:
  void note(const std::string& reason) { reasons_ += (reasons_.empty() ? "" : "; ") + reason; }

  const catalog::pe::Image& image_;
  catalog::pe::ResourceTree resources_;
  catalog::pe::Machine host_;
  bool sawAnything_ = false;
  std::string reasons_;
};

}  // namespace

ModuleReport readModuleFile(std::span<const std::byte> file, catalog::pe::Machine host) {
  ModuleReport report;
  std::string why;
  const auto image = catalog::pe::Image::read(file, &why);
  if (!image) {
    report.refusal = "not a module (" + why + ")";
    return report;
  }
  if (image->machine() != host) {
    report.refusal = machineRefusal(*image);
    return report;
  }
  report.managed = image->clrDirectory().present();
  Pass pass(*image, host);
  // The legacy resources count only when no property list of the module produced a filter.
  if (!pass.readPropertyLists(report)) pass.readLegacyResources(report);
  if (report.filters.empty()) report.refusal = pass.refusal();
  return report;
}

}  // namespace catalog
