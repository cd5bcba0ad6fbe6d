// The play operator (backlash) shared by the hysteresis modules: its two
// updates, over lanes of operators (simd.hpp), and the classification of
// the compensators' one-pass inversion. -r is r with its sign bit flipped;
// a comparison with NaN is false, so a NaN input, state or threshold leaves
// the operator where it is.
#ifndef TOOLBOX_PLAY_HPP
#define TOOLBOX_PLAY_HPP

#include "counttype.hpp"
#include "simd.hpp"

namespace play {

// Simulator variant: strict comparisons, so e = +-r leaves the operator
// unmoved. Returns the new states.
template <class V>
TOOLBOX_LANES V forwardUpdate(const V &z, const V &r, double v)
{
    const V e = v - z;
    return e > r ? v - r : e < -r ? v + r : z;
}

// Compensator variant: non-strict comparisons, so e = +-r moves it.
template <class V>
TOOLBOX_LANES V compensatorUpdate(const V &z, const V &r, double u)
{
    const V e = u - z;
    return e >= r ? u - r : e <= -r ? u + r : z;
}

// The sums that the one-pass inversion solves the output map with.
struct PushSums {
    double rUp = 0.0, wUp = 0.0, rDown = 0.0, wDown = 0.0, zHold = 0.0;
};

// The terms z[i]*w[i+1] of the operators held, +0.0 for those pushed up
// or down.
template <class V, class Mask>
TOOLBOX_LANES V heldTerms(const Mask &up, const Mask &down, const V &weight, const V &state)
{
    const V none = V{};
    return up ? none : down ? none : state * weight;
}

// Adds the terms of operators i ... i + W - 1 (W lanes of V) in the classes
// up and down (the others held) to the sums, in increasing index.
template <class V, class Mask>
TOOLBOX_LANES void addPushTerms(const Mask &up, const Mask &down, const V &threshold, const V &weight, const V &state,
                                PushSums *s)
{
    const V none = V{};
    const V rw = threshold * weight;
    const V rUp = up ? rw : none, wUp = up ? weight : none, rDown = down ? rw : none, wDown = down ? weight : none,
            zHold = heldTerms(up, down, weight, state);
    for (int l = 0; l < simd::kWidth<V>; ++l) {
        s->rUp = s->rUp + simd::lane(rUp, l);
        s->wUp = s->wUp + simd::lane(wUp, l);
        s->rDown = s->rDown + simd::lane(rDown, l);
        s->wDown = s->wDown + simd::lane(wDown, l);
        s->zHold = s->zHold + simd::lane(zHold, l);
    }
}

// The classes of operators i ... i + W - 1 against the first guess u0.
template <class V>
struct Pushed {
    decltype(V{} >= V{}) up, down;
};

template <class V>
TOOLBOX_LANES Pushed<V> pushed(const V &threshold, const V &state, double u0)
{
    const V e = u0 - state;
    const auto up = e >= threshold;
    return {up, simd::andNot(e <= -threshold, up)};
}

template <class V>
struct PushTerms {
    static TOOLBOX_LANES void at(count_t i, const double *r, const double *w, const double *z, double u0, PushSums *s)
    {
        const V threshold = simd::load<V>(r + i), weight = simd::load<V>(w + 1 + i), state = simd::load<V>(z + i);
        const Pushed<V> p = pushed(threshold, state, u0);
        addPushTerms(p.up, p.down, threshold, weight, state, s);
    }
};

// Classifies the operators against the first guess u0 with the
// compensator's comparisons: with e = u0 - z[i], pushed up if e >= r[i],
// else pushed down if e <= -r[i], else held (NaN included). A pushed-up
// operator adds r[i]*w[i+1] to rUp and w[i+1] to wUp, a pushed-down one
// the same to rDown and wDown, a held one z[i]*w[i+1] to zHold; each sum
// runs from +0.0 in increasing i.
//
// Every operator adds to all five sums, +0.0 to the sums of the other
// classes, so that the terms form in lanes and no branch depends on the
// data. That keeps the bits: a sum started at +0.0 is never -0.0 (x + y
// is -0.0 only when both are), and x + +0.0 is x for every other x, NaN
// and infinities included.
template <class V>
TOOLBOX_LANES PushSums pushSums(const double *r, const double *w, const double *z, count_t nPlay, double u0)
{
    PushSums s;
    simd::overRows<PushTerms, V>(nPlay, r, w, z, u0, &s);
    return s;
}

// The classes of the sample before, which the next one is guessed to keep
// (an operator dragged along stays dragged while the input keeps its
// direction), and their sums: those of the pushed operators depend on the
// classes alone and are kept, that of the held ones is formed from the
// states while the first guess is still being formed. They are pushSums's
// wherever the guess holds, and only where it fails are they formed once
// more. A guess for at most kGuessedPlays operators; with more, or without
// a guess (null), pushSums alone.
constexpr count_t kGuessedPlays = 64;

struct PushGuess {
    double up[kGuessedPlays], down[kGuessedPlays]; // 1.0 where in the class, else +0.0
    PushSums pushedSums;                           // rUp, wUp, rDown and wDown of these classes

    // Every operator held, the guess for the first sample.
    void start(count_t nPlay)
    {
        for (count_t i = 0; i < nPlay && i < kGuessedPlays; ++i) up[i] = down[i] = 0.0;
        pushedSums = PushSums();
    }
};

template <class V>
struct GuessedTerms {
    static TOOLBOX_LANES void at(count_t i, const double *r, const double *w, const double *z, const PushGuess *g,
                                 PushSums *s)
    {
        addPushTerms(simd::load<V>(g->up + i) > 0.0, simd::load<V>(g->down + i) > 0.0, simd::load<V>(r + i),
                     simd::load<V>(w + 1 + i), simd::load<V>(z + i), s);
    }
};

// Adds the terms of the held operators i ... i + W - 1 of the guess to
// *zHold, as addPushTerms does.
template <class V>
struct HeldTerms {
    static TOOLBOX_LANES void at(count_t i, const double *w, const double *z, const PushGuess *g, double *zHold)
    {
        const V terms = heldTerms(simd::load<V>(g->up + i) > 0.0, simd::load<V>(g->down + i) > 0.0,
                                  simd::load<V>(w + 1 + i), simd::load<V>(z + i));
        for (int l = 0; l < simd::kWidth<V>; ++l) *zHold = *zHold + simd::lane(terms, l);
    }
};

// Stores the classes against u0 into the guess, noting any that changed.
template <class V>
struct Reclassify {
    static TOOLBOX_LANES void at(count_t i, const double *r, const double *z, double u0, PushGuess *g, bool *changed)
    {
        const Pushed<V> p = pushed(simd::load<V>(r + i), simd::load<V>(z + i), u0);
        const V one = V{} + 1.0, none = V{}, up = p.up ? one : none, down = p.down ? one : none;
        *changed = *changed | simd::anyLane((up != simd::load<V>(g->up + i)) | (down != simd::load<V>(g->down + i)));
        simd::store(g->up + i, up);
        simd::store(g->down + i, down);
    }
};

// pushSums by way of the guess, which then holds the classes against u0.
template <class V>
TOOLBOX_LANES PushSums pushSums(const double *r, const double *w, const double *z, count_t nPlay, double u0,
                                PushGuess *guess)
{
    if (!guess || nPlay > kGuessedPlays) return pushSums<V>(r, w, z, nPlay, u0);
    PushSums guessed = guess->pushedSums;
    guessed.zHold = 0.0;
    simd::overRows<HeldTerms, V>(nPlay, w, z, static_cast<const PushGuess *>(guess), &guessed.zHold);
    bool changed = false;
    simd::overRows<Reclassify, V>(nPlay, r, z, u0, guess, &changed);
    if (!changed) return guessed;
    PushSums s;
    simd::overRows<GuessedTerms, V>(nPlay, r, w, z, static_cast<const PushGuess *>(guess), &s);
    guess->pushedSums = s;
    return s;
}

} // namespace play

#endif
