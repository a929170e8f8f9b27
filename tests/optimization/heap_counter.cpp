// The counting operator new of the model tests, linked into this binary
// too, so that the minimiser's tests can show what an iteration allocates.
#include "../model/heap_counter.cpp"
