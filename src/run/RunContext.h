// The working object of one run (or restore): it names the application's image, holds the output
// copy, the tile buffers the plug-in reads and writes, and the big-document block of 32-bit
// coordinates, and while the run's selectors are sent, the record they are sent with.
#ifndef FILTERHOST_RUN_RUNCONTEXT_H
#define FILTERHOST_RUN_RUNCONTEXT_H

#include <atomic>
#include <cstdint>

#include "interface/FilterRecord.h"
#include "run/DocumentPorts.h"
#include "run/portable/ImageLayout.h"
#include "run/portable/TileGeometry.h"
class RunMonitor;

// The foreground and background colours the application chose, each 0xRRGGBB, or noColour for
// the defaults: the image's centre pixel (black when it has none) and white.
constexpr int32_t noColour = -1;
struct RunColours {
  int32_t foreground = noColour;
  int32_t background = noColour;
};

struct RunContext {
  // The record of the instance being run, for the callbacks that serve the plug-in through it;
  // set and cleared with the current run (CurrentRun.h).
  FilterRecord* record = nullptr;
  // The instance's error text (a length byte and up to 255 characters), where the record's
  // errorString points; the error suite writes it whatever the plug-in did to the pointer.
  char* errorText = nullptr;
  // During a run only: the output copy that the plug-in's output goes into, the whole image in
  // the plug-in's form, packed (OutputCopy.h); the application's pixels, which input tiles are
  // read from, are never written before the run succeeded.
  uint8_t* outputCopy = nullptr;
  // Whether the destination starts as the image (else as zeros), and per row of the copy the
  // columns left..right-1 that output tiles have covered so far (none: left == right), which
  // alone are filled and written back (OutputCopy.h).
  bool copySource = true;
  struct CoveredColumns {
    int left = 0;
    int right = 0;
  };
  CoveredColumns* covered = nullptr;
  // Per row, the columns output tiles were asked for, as one run from the leftmost to the
  // rightmost: only these go back to the image, so that what a plug-in writes into the copy
  // outside its tiles (rows it was not given, columns beside them that a fill reached) never
  // does. Held in the same block as covered.
  CoveredColumns* reached = nullptr;
  // The last output tiles' rows while requests keep to them (a row of tiles walked across): the
  // columns they reached, not yet written into reached, and a band of rows whose covered columns
  // are known to be one run, so that a tile inside both costs no walk over its rows.
  run::tiles::TileArea pendingReach;
  run::tiles::TileArea coveredBand;
  // While advanceState serves a request: the input tile it just converted into inBuffer (every
  // plane, packed), from which the output copy is filled where the two overlap rather than
  // converting the same pixels a second time. Empty otherwise.
  run::tiles::TileArea convertedInput;
  // The application's image as it holds it, and the form the plug-in takes it in: the run's
  // geometry, which tile requests are checked against whatever the plug-in writes into the
  // record's planes or imageSize meanwhile.
  run::pixels::ImageView image;
  run::pixels::PluginForm form;
  // Whether input tiles are the application's rows themselves (readableInPlace): inData then
  // points into them, inRowBytes their stride. Output tiles of every plane are always the
  // output copy's rows; only a plane range goes through outBuffer.
  bool inputInPlace = false;
  uint8_t* maskBuffer = nullptr;  // the plug-in's maskData; grows only, freed with the context
  int maskCapacity = 0;
  uint8_t* inBuffer = nullptr;   // the plug-in's inData; grows only, freed with the context
  uint8_t* outBuffer = nullptr;  // the plug-in's outData; grows only, freed with the context
  int inCapacity = 0;
  int outCapacity = 0;
  // The output tile last handed out, as it was clipped then: what the plug-in is expected to
  // have filled outData with by the next call. pendingInBuffer when that is outBuffer (a plane
  // range), which is then stored into the copy; otherwise the plug-in wrote the copy itself.
  run::tiles::TileArea pendingOutput;
  bool pendingInBuffer = false;
  int64_t byteCount = 0;  // size of the output copy; 0 outside a run
  // The block the record's bigDocumentData points to during the operation.
  BigDocumentData bigDocument = {};
  // The document that the record's documentInfo points to during the run, and its ports.
  DocumentPorts document;
  // Set when advanceState refused an int16 request on an image that only the 32-bit set can
  // name (a plug-in that dropped the flag during the run): the run cannot complete.
  bool shortRequestRefused = false;
  // The host object the operation runs for: the owner of the output copy kept after the run.
  const void* owner = nullptr;
  // Set by the host operation for its length; both may stay null.
  RunMonitor* monitor = nullptr;  // the application's progress and cancel callbacks
  void* ownerWindow = nullptr;    // the window to own the plug-in's windows; null: the foreground one
  RunColours colours;             // the application's colours for the record
  // In a worker, the rows of the image copied in so far while the library still copies (null:
  // all of them are there); every read of the image waits for the rows it reads.
  const std::atomic<int32_t>* rowsReady = nullptr;
  // In a worker, the image's centre colour as its library read it (0xRRGGBB), so that setting up
  // the record need not wait for half the rows; -1: read it from the image.
  int64_t givenCentre = -1;
  // In a worker, room in the image's section for the output copy (null: the copy is the
  // process's own); when the result is the copy as it is, the run leaves it there instead of
  // writing it over the image, and says so in resultInOutputCopy.
  uint8_t* outputRoom = nullptr;
  int64_t outputRoomBytes = 0;
  bool resultInOutputCopy = false;

  RunContext() = default;
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // The run's two images, for everything that reads them during the run: the source, as the
  // application holds it (read through run::pixels::readArea, never written), and the destination,
  // the output copy in the plug-in's form with its geometry. Empty outside a run.
  const run::pixels::ImageView& source() const { return image; }
  run::tiles::ImageGeometry destinationGeometry() const {
    return outputCopy != nullptr ? geometry() : run::tiles::ImageGeometry{};
  }
  run::tiles::ImageGeometry geometry() const {
    return {image.height, image.width, form.planes(), form.bytesPerSample()};
  }
  uint8_t* destination() const { return outputCopy; }

  // True when the plug-in asked for the 32-bit coordinate set.
  bool usesLongCoordinates() const { return bigDocument.PluginUsing32BitCoordinates != 0; }
  // True when a side is beyond what the int16 fields carry.
  bool needsLongCoordinates() const;
  // Returns once the image's rows above bottom are there to be read.
  void awaitRows(int bottom) const {
    if (rowsReady != nullptr && rowsReady->load(std::memory_order_acquire) < bottom) awaitRowsSlowly(bottom);
  }

 private:
  void awaitRowsSlowly(int bottom) const;
};

// Releases both tile buffers and sets them to null with capacity 0. The destructor does this
// too; a run calls it itself before it lets a plug-in's fault pass, because the fault's unwind
// does not run destructors in this library's frames.
void releaseTileBuffers(RunContext& context) noexcept;

#endif
