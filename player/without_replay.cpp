// For programs that load songs but never play them (s3m-inspect, the fuzzer,
// the loader's tests): freeModule stops the replay first, and in a program
// without the replay nothing can be playing. Weak, so that a program that
// does link the replay uses its stopPlayback.
[[gnu::weak]] void stopPlayback() {}
