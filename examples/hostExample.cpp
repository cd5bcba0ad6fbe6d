// Runs simLogCreep through the stand-in host on a triangular input with a
// hold, and prints the play output and the creep states as they settle.
#include "host.hpp"

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : TOOLBOX_MODULE_DIR "/simLogCreep.mexa64";
    try {
        mexhost::Module module(path);
        const int rise = 10, hold = 30, N = rise + hold + 1;
        std::vector<double> u;
        for (int j = 0; j < rise; ++j) u.push_back(10.0 * (j + 1) / rise);
        u.resize(N, 10.0);

        // One play operator (threshold 1 um) and three decades of one creep
        // element (dead zone 0.2 um), tau = 0.05 s, sampled at 10 ms.
        std::vector<mexhost::Array> args;
        for (const std::vector<double> &v : std::vector<std::vector<double>>{
                 {double(N)}, {0.01}, {1.0}, {0.2}, {3}, {0.05}, {1}, {1}, {0, 0, 0, 0}, u})
            args.push_back(mexhost::doubles(v));
        const mexhost::Outcome o = module.call(1, mexhost::view(args));
        if (o.raised) {
            std::fprintf(stderr, "%s: %s\n", o.identifier.c_str(), o.message.c_str());
            return 1;
        }
        const std::vector<double> X = mexhost::values(o.results[0].get());
        std::printf("sample  input    play   creep d0  creep d1  creep d2\n");
        for (int j = 0; j < N; j += 5)
            std::printf("%6d %6.2f %7.3f %9.4f %9.4f %9.4f\n", j, u[j], X[4 * j], X[4 * j + 1],
                        X[4 * j + 2], X[4 * j + 3]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
