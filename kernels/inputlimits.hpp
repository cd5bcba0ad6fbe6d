// The input range of an actuator, for compensation within it: each
// computed input is clamped into [lower, upper] before it is returned and
// drives the model, so that the model's state follows the input actually
// applied. A NaN input is never returned as a command: it becomes the safe
// input, no drive (0) clamped into the range.
#ifndef TOOLBOX_INPUTLIMITS_HPP
#define TOOLBOX_INPUTLIMITS_HPP

struct InputLimits {
    bool active; // without limits the computed input is used as it is
    double lower, upper;

    // Limits that change nothing: the compensators' own behaviour.
    static InputLimits none() { return {false, 0.0, 0.0}; }
    // lower <= upper, neither NaN; either may be infinite.
    static InputLimits within(double lower, double upper) { return {true, lower, upper}; }

    // An input inside the range is returned as it is, to the bit.
    double apply(double u) const
    {
        if (!active) return u;
        if (u != u) u = 0.0;
        return u < lower ? lower : u > upper ? upper : u;
    }
};

#endif
