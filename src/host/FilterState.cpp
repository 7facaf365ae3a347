// The C++ interface to saved states: a FilterState is a filterhost_state of the C interface.
#include "filterhost/FilterHost.h"

#include <cstddef>
#include <new>

#include "filterhost/filterhost_c.h"

static_assert(sizeof(FilterStateValue) == sizeof(filterhost_value) &&
                  offsetof(FilterStateValue, number) == offsetof(filterhost_value, number) &&
                  offsetof(FilterStateValue, enumValue) == offsetof(filterhost_value, enum_value) &&
                  offsetof(FilterStateValue, bytes) == offsetof(filterhost_value, bytes) &&
                  offsetof(FilterStateValue, length) == offsetof(filterhost_value, length),
              "FilterStateValue mirrors filterhost_value");
static_assert(int{stateInteger} == int{FILTERHOST_VALUE_INTEGER} &&
                  int{stateScopedObject} == int{FILTERHOST_VALUE_SCOPED_OBJECT} &&
                  int{stateReference} == int{FILTERHOST_VALUE_REFERENCE},
              "both interfaces number the types alike");

namespace {
filterhost_state* of(void* state) { return static_cast<filterhost_state*>(state); }
FilterHostResult result(int code) { return static_cast<FilterHostResult>(code); }
filterhost_value* cValue(FilterStateValue* value) { return reinterpret_cast<filterhost_value*>(value); }
}  // namespace

FilterState::FilterState(void* state) : state_(state) {}

FilterState::~FilterState() { filterhost_state_close(of(state_)); }

FilterState* FilterState::open(const unsigned char* blob, int size, char* why, int whySize) {
  filterhost_state* state = filterhost_state_open(blob, size, why, whySize);
  return state != nullptr ? new (std::nothrow) FilterState(state) : nullptr;
}

FilterState* FilterState::fromPreset(const char* json, int length, char* why, int whySize) {
  filterhost_state* state = filterhost_state_from_preset(json, length, why, whySize);
  return state != nullptr ? new (std::nothrow) FilterState(state) : nullptr;
}

FilterState* FilterState::create(const char* filterName, const char* modulePath) {
  filterhost_state* state = filterhost_state_create(filterName, modulePath);
  return state != nullptr ? new (std::nothrow) FilterState(state) : nullptr;
}

FilterHostResult FilterState::write(unsigned char** blob, int* size) const {
  return result(filterhost_state_write(of(state_), blob, size));
}

FilterHostResult FilterState::toPreset(char** json) const {
  return result(filterhost_state_to_preset(of(state_), json));
}

const char* FilterState::filterName() const { return filterhost_state_filter_name(of(state_)); }

const char* FilterState::modulePath() const { return filterhost_state_module_path(of(state_)); }

FilterHostResult FilterState::setFilter(const char* filterName, const char* modulePath) {
  return result(filterhost_state_set_filter(of(state_), filterName, modulePath));
}

int FilterState::block(const unsigned char** bytes) const { return filterhost_state_block(of(state_), bytes); }

FilterHostResult FilterState::setBlock(const unsigned char* bytes, int size) {
  return result(filterhost_state_set_block(of(state_), bytes, size));
}

int FilterState::keyCount(const unsigned* path, int depth) const {
  return filterhost_state_key_count(of(state_), path, depth);
}

FilterHostResult FilterState::keyAt(const unsigned* path, int depth, int index, unsigned* key,
                                    FilterStateValue* value) const {
  return result(filterhost_state_key_at(of(state_), path, depth, index, key, cValue(value)));
}

FilterHostResult FilterState::get(const unsigned* path, int depth, unsigned key, FilterStateValue* value) const {
  return result(filterhost_state_get(of(state_), path, depth, key, cValue(value)));
}

FilterHostResult FilterState::set(const unsigned* path, int depth, unsigned key, const FilterStateValue& value) {
  return result(filterhost_state_set(of(state_), path, depth, key, reinterpret_cast<const filterhost_value*>(&value)));
}

FilterHostResult FilterState::remove(const unsigned* path, int depth, unsigned key) {
  return result(filterhost_state_remove(of(state_), path, depth, key));
}

bool FilterState::hasParameters() const { return filterhost_state_has_parameters(of(state_)) != 0; }
