// freeModule stops the replay first. Until the replay's own stopPlayback is
// in the player library, the tests link against this one, which has nothing
// to stop; being weak, it gives way to the real one as soon as that exists.
[[gnu::weak]] void stopPlayback() {}
