#pragma once

// The application's entry: the Qt application, the move of what older versions left
// behind, the hand-over to an instance already running, and then the delegate's launch.
// The tallowin program's main() only calls run().

namespace HalvernApp {

// Runs the app until it quits; returns the process's exit status. The only argument the app
// takes is a link ("tallowin://files"); it reads no options.
int run(int argc, char **argv);

// Names the app to Qt and the desktop: its name, its version (the project's), the desktop
// entry it belongs to and its icon (the icon theme's "tallowin", else its own drawing).
void describeApplication();

// Quits the app, and once run() has let go of the running instance's place, starts the
// tallowin program again (after a library file was set aside, say, so a new one opens).
void relaunch();

// Ends the event loop whatever window is up, an alert that must be answered too; the delegate's
// terminate runs as it does for every quit.
void quitWhateverIsOpen();

// Caps the heap's arenas at four. Each worker thread would otherwise keep one of its own,
// and the memory of a large load freed in it stays with the process: resident size doubles
// or triples over what is in use. Sets the heap's other settings too (HeapRelease::settleHeap).
// Called first thing, before any thread starts.
void limitHeapArenas();

}
