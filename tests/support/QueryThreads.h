#pragma once
// The query threads of this process, counted by the name the kernel keeps for each, so that a
// test sees them whether the library that started them is linked in or loaded as a plug-in
// (other libraries start threads of their own as they please). A thread that ended is listed
// a moment beyond the wait for it: a count that must fall waits for it to show.

namespace testsupport {

int queryThreads();

} // namespace testsupport
