// Built into every test program: LeakSanitizer's suppressions, third-party
// state kept for the life of a thread or of the process.
// - OpenSSL, through libcurl, keeps error and random-generator state per
//   thread and its configuration once per process; the runtime's blocking
//   threads live until the process ends. Our code does not call OpenSSL.
// - GLib's D-Bus machinery (under libsecret) keeps small per-call state of a
//   call that the time limit gave up on.
// These libraries have no frame pointers: their stacks end in their own
// allocators, so each library is named as a whole. GLib objects of our own
// are therefore out of the leak check's reach, as in the GTK programs.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libcrypto.so\n"
         "leak:libssl.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgio-2.0.so\n";
}
