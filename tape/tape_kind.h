// Which reader a tape is for, decided once from its first bytes, and the walk with that reader.
#pragma once

#include "tape/tape_listener.h"
#include "common/byte_store.h"

enum class TapeKind { T88, RawCmt };

// A T88 image when the tape begins with the signature, its zero byte included; a raw CMT stream
// otherwise (shorter tapes, an empty one included), read from its first byte.
TapeKind tape_kind(const ByteStore& tape);

// Walks the whole tape with the reader for its kind and tells the listener everything in tape
// order.
void read_tape(const ByteStore& tape, TapeKind kind, TapeListener& listener);
