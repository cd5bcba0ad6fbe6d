// Test host: loads a module file, calls its gateway with arguments built
// here, and hands back the results or the raised error.
#ifndef TOOLBOX_HOST_HPP
#define TOOLBOX_HOST_HPP

#include "mxhost.h"

#include <memory>
#include <string>
#include <vector>

namespace mexhost {

struct ArrayDeleter {
    void operator()(mxArray *a) const { mxhostDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// A real double matrix with the given values in storage order; by default
// a row.
Array doubles(const std::vector<double> &values);
Array doubles(size_t m, size_t n, const std::vector<double> &values);
Array scalar(double value);
// A 1-by-n char array of the text's characters.
Array text(const std::string &value);
// An array of another kind, for bad-argument tests.
Array makeArray(mxhostClass cls, mxComplexity complexity, bool sparse, size_t m, size_t n);

std::vector<double> values(const mxArray *a);

struct Outcome {
    bool raised = false;
    std::string identifier;
    std::string message;
    std::vector<Array> results;
    size_t mallocs = 0;      // mxMalloc calls during the call
    size_t frees = 0;        // mxFree calls during the call
    size_t leakedBlocks = 0; // blocks the module left for the host to release
};

class Module {
public:
    explicit Module(const std::string &path);
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    Outcome call(int nlhs, const std::vector<const mxArray *> &args) const;
    // Any exported function, looked up by name; nullptr when absent.
    void *symbol(const char *name) const;

private:
    void *handle_;
    mxhostGateway gateway_;
};

// Builds the argument list from owned arrays.
std::vector<const mxArray *> view(const std::vector<Array> &args);

} // namespace mexhost

#endif
