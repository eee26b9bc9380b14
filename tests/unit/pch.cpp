// The object that carries the precompiled header the unit tests share.
