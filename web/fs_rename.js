// Emscripten 3.1.6's file system leaves a file that a rename replaces in its table of names, where
// a lookup finds it again once the file that took its place is removed (a second morvane-get to
// the same name would then find its output "exists"). The replaced file is taken out of the table
// once the rename is done.
(() => {
  const rename = FS.rename;
  FS.rename = (oldPath, newPath) => {
    let replaced = null;
    try {
      replaced = FS.lookupPath(newPath).node;
    } catch (e) {
      // nothing there to replace
    }
    rename(oldPath, newPath);
    if (replaced && FS.lookupPath(newPath).node !== replaced) FS.hashRemoveNode(replaced);
  };
})();
