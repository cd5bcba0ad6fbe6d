/*
 * Loads a compiled module through the platform's dynamic loader, builds arrays to pass to it and
 * turns one gateway call into an Outcome. Arrays are held by owning pointers, and view only lends
 * their raw pointers to Module::call, so the owners must outlive the call. The runtime's counters
 * are running totals, so Module::call reads them before and after and reports the differences.
 */
#include "host.hpp"

#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace mexhost {

namespace {

#ifdef _WIN32
void *openLibrary(const std::string &path)
{
    return LoadLibraryA(path.c_str());
}
void *findSymbol(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void *handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}
std::string loadError()
{
    return "error " + std::to_string(GetLastError());
}
#else
void *openLibrary(const std::string &path)
{
    // RTLD_NOW makes a module with an unresolved function fail here instead of in the middle of a
    // call; RTLD_LOCAL keeps its mexFunction from being picked up by libraries loaded later.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void *findSymbol(void *handle, const char *name)
{
    return dlsym(handle, name);
}
void closeLibrary(void *handle)
{
    dlclose(handle);
}
std::string loadError()
{
    // Call this only right after a failed load: dlerror gives null when no error is pending, and a
    // std::string cannot be built from null.
    return dlerror();
}
#endif

} // namespace

Array makeArray(mxhostClass cls, mxComplexity complexity, bool sparse, size_t m, size_t n)
{
    Array a(mxhostCreateArray(cls, complexity, sparse, m, n));
    if (!a) throw std::bad_alloc();
    return a;
}

Array doubles(size_t m, size_t n, const std::vector<double> &values)
{
    if (values.size() != m * n) throw std::invalid_argument("doubles: size mismatch");
    Array a = makeArray(MXHOST_DOUBLE, mxREAL, false, m, n);
    // An empty matrix has a null data pointer, which memcpy must not be given even for zero bytes.
    if (!values.empty()) std::memcpy(mxGetPr(a.get()), values.data(), values.size() * sizeof(double));
    return a;
}

Array doubles(const std::vector<double> &values)
{
    return doubles(1, values.size(), values);
}

Array scalar(double value)
{
    return doubles({value});
}

Array text(const std::string &value)
{
    Array a(mxhostCreateArray(MXHOST_CHAR, mxREAL, false, 1, value.size()));
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 is stored as 233, where -23
    // would be clamped to 0.
    for (size_t i = 0; i < value.size(); ++i) mxhostSetElement(a.get(), i, double((unsigned char)value[i]), 0.0);
    return a;
}

std::vector<double> values(const mxArray *a)
{
    const double *data = mxGetPr(a);
    // The storage is read as doubles whatever the class, so pass double arrays only.
    return std::vector<double>(data, data + mxGetNumberOfElements(a));
}

std::vector<const mxArray *> view(const std::vector<Array> &args)
{
    std::vector<const mxArray *> v;
    for (const Array &a : args) v.push_back(a.get());
    return v;
}

Module::Module(const std::string &path) : handle_(openLibrary(path)), gateway_(nullptr)
{
    if (!handle_) throw std::runtime_error("cannot load module " + path + ": " + loadError());
    gateway_ = reinterpret_cast<mxhostGateway>(findSymbol(handle_, "mexFunction"));
    if (!gateway_) throw std::runtime_error("module exports no mexFunction: " + path);
}

Module::~Module()
{
    // Pointers obtained from symbol must not be used after this.
    closeLibrary(handle_);
}

void *Module::symbol(const char *name) const
{
    return findSymbol(handle_, name);
}

Outcome Module::call(int nlhs, const std::vector<const mxArray *> &args) const
{
    // There is one slot even for nlhs 0, because a gateway may still set plhs[0].
    std::vector<mxArray *> slots(nlhs > 0 ? nlhs : 1, nullptr);
    mxhostError error;
    const size_t mallocs = mxhostMallocCount(), frees = mxhostFreeCount();
    const size_t leaked = mxhostLeakedBlocks();
    // The host owns the argument list: a module that read past nrhs would
    // fall onto this null sentinel rather than into unrelated memory.
    std::vector<const mxArray *> argv(args);
    argv.push_back(nullptr);

    Outcome outcome;
    outcome.raised = mxhostCall(gateway_, nlhs, slots.data(), int(args.size()), argv.data(), &error) != 0;
    outcome.mallocs = mxhostMallocCount() - mallocs;
    outcome.frees = mxhostFreeCount() - frees;
    outcome.leakedBlocks = mxhostLeakedBlocks() - leaked;
    if (outcome.raised) {
        outcome.identifier = error.identifier;
        outcome.message = error.message;
    }
    // Unset slots stay in the list as null, so results[i] is output i; after an error all are
    // null.
    for (mxArray *a : slots) outcome.results.emplace_back(a);
    return outcome;
}

} // namespace mexhost
