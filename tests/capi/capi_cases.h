/* The C interface's test cases, written in C; each returns NULL when it passed, else a text
 * saying what went wrong. Folders are the sample plug-in folder or a fixture folder. */
#ifndef FILTERHOST_TESTS_CAPI_CASES_H
#define FILTERHOST_TESTS_CAPI_CASES_H

#ifdef __cplusplus
extern "C" {
#endif

const char* capi_new_host_is_empty(void);
const char* capi_catalog_texts(const char* folder, const char* moduleFolder);
const char* capi_uncategorised_filter(const char* folder);
const char* capi_select_by_index_then_reapply(const char* folder);
const char* capi_indices_out_of_range(const char* folder);
const char* capi_clone_and_saved_state(const char* folder);
const char* capi_set_state_refusals(const char* folder);
const char* capi_select_and_apply(const char* folder, int expectApplied);

#ifdef __cplusplus
}
#endif

#endif
