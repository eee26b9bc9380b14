// Compiles nothing of its own: the object of this file carries the
// precompiled standard headers that the libraries and the driver reuse.
