// A folder chosen in the page, as a read-only file system of the program
// (Module.CHOSENFS.mountFolder: at /chosen/NAME): the data check and the
// demo read its files through
// the same calls as any other (platform/read_data_file.cpp), so they judge
// them as on the desktop.
//
// The page lists the folder (a file input, a dropped folder, the File
// System Access API) into a tree of plain entries and reads the files the
// pack needs ahead of time, since the program's reads cannot wait:
//   directory  {name, entries: [...]}
//   file       {name, size, lastModified, bytes, fault}
// `size` is the size the browser gives; `bytes` the contents once read (a
// file larger than the demo reads of its kind is never read); `fault`
// 'unreadable' when the browser refused to read it. The file system looks
// at the entries whenever it is asked, so the page can read a file again
// (a changed file) without mounting anew; a changed listing is mounted anew.
mergeInto(LibraryManager.library, {
  WebChosenFolderMountPoint__deps: ['$CHOSENFS', '$stringToNewUTF8'],
  WebChosenFolderMountPoint: function () {
    if (!CHOSENFS.mountPointText) CHOSENFS.mountPointText = stringToNewUTF8(CHOSENFS.mountPoint);
    return CHOSENFS.mountPointText;
  },

  $CHOSENFS__deps: ['$FS'],
  $CHOSENFS: {
    mountPoint: '/chosen',
    mountPointText: 0,
    DIR_MODE: {{{ cDefine('S_IFDIR') }}} | 365 /* 0555 */,
    FILE_MODE: {{{ cDefine('S_IFREG') }}} | 292 /* 0444 */,

    // The folder `tree` (its name and entries) at /chosen/NAME; what was
    // mounted before goes.
    mountFolder: function (tree) {
      CHOSENFS.unmountFolder();
      try {
        FS.mkdir(CHOSENFS.mountPoint);
      } catch (e) {
        // there already
      }
      FS.mount(CHOSENFS, { tree: tree }, CHOSENFS.mountPoint);
    },
    unmountFolder: function () {
      var node = null;
      try {
        node = FS.lookupPath(CHOSENFS.mountPoint, { follow_mount: false }).node;
      } catch (e) {
        return;
      }
      if (FS.isMountpoint(node)) FS.unmount(CHOSENFS.mountPoint);
    },

    mount: function (mount) {
      var root = CHOSENFS.createNode(null, '/', null);
      CHOSENFS.createNode(root, mount.opts.tree.name, mount.opts.tree);
      return root;
    },
    createNode: function (parent, name, entry) {
      var directory = !entry || entry.entries !== undefined;
      var mode = directory ? CHOSENFS.DIR_MODE : CHOSENFS.FILE_MODE;
      var node = FS.createNode(parent, name, mode, 0);
      node.node_ops = CHOSENFS.node_ops;
      node.stream_ops = CHOSENFS.stream_ops;
      node.entry = entry;
      node.contents = {};
      if (parent) parent.contents[name] = node;
      if (entry && directory) {
        entry.entries.forEach(function (e) {
          CHOSENFS.createNode(node, e.name, e);
        });
      }
      return node;
    },
    size: function (node) {
      return FS.isFile(node.mode) ? node.entry.size : 4096;
    },

    node_ops: {
      getattr: function (node) {
        var size = CHOSENFS.size(node);
        var time = new Date(node.entry && node.entry.lastModified ? node.entry.lastModified : 0);
        return {
          dev: 1, ino: node.id, mode: node.mode, nlink: 1, uid: 0, gid: 0, rdev: 0,
          size: size, atime: time, mtime: time, ctime: time,
          blksize: 4096, blocks: Math.ceil(size / 4096),
        };
      },
      setattr: function (node, attr) {
        throw new FS.ErrnoError({{{ cDefine('EROFS') }}});
      },
      lookup: function (parent, name) {
        throw new FS.ErrnoError({{{ cDefine('ENOENT') }}});
      },
      mknod: function (parent, name, mode, dev) {
        throw new FS.ErrnoError({{{ cDefine('EROFS') }}});
      },
      rename: function (oldNode, newDir, newName) {
        throw new FS.ErrnoError({{{ cDefine('EROFS') }}});
      },
      unlink: function (parent, name) {
        throw new FS.ErrnoError({{{ cDefine('EROFS') }}});
      },
      rmdir: function (parent, name) {
        throw new FS.ErrnoError({{{ cDefine('EROFS') }}});
      },
      readdir: function (node) {
        return ['.', '..'].concat(Object.keys(node.contents));
      },
      symlink: function (parent, newName, oldPath) {
        throw new FS.ErrnoError({{{ cDefine('EROFS') }}});
      },
      readlink: function (node) {
        throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
      },
    },
    stream_ops: {
      // A file the browser would not read cannot be opened: for the
      // program that is a file it may not read.
      open: function (stream) {
        var entry = stream.node.entry;
        if (FS.isFile(stream.node.mode) && entry.fault) throw new FS.ErrnoError({{{ cDefine('EACCES') }}});
      },
      read: function (stream, buffer, offset, length, position) {
        var entry = stream.node.entry;
        var size = entry.size;
        if (position >= size) return 0;
        // Not read ahead (larger than the demo reads), or changed since.
        if (!entry.bytes || entry.bytes.length !== size) throw new FS.ErrnoError({{{ cDefine('EIO') }}});
        var n = Math.min(length, size - position);
        buffer.set(entry.bytes.subarray(position, position + n), offset);
        return n;
      },
      write: function (stream, buffer, offset, length, position) {
        throw new FS.ErrnoError({{{ cDefine('EROFS') }}});
      },
      llseek: function (stream, offset, whence) {
        var position = offset;
        if (whence === {{{ cDefine('SEEK_CUR') }}}) {
          position += stream.position;
        } else if (whence === {{{ cDefine('SEEK_END') }}}) {
          position += CHOSENFS.size(stream.node);
        }
        if (position < 0) throw new FS.ErrnoError({{{ cDefine('EINVAL') }}});
        return position;
      },
    },
  },
});
