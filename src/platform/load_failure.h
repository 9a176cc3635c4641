// DictLoadFailure: why a dictionary file added nothing but, perhaps, its
// header's resource information. One list for every layer that opens and
// reads a file, each reporting the kinds it finds and passing on the kinds
// below it as they are: the platform those of opening (kOpen, kNotRegular),
// the block reader those of setting a reader up (kCipher, kNoMemory), the
// loader those of the header and of its own blocks, directory loading
// kPathTooLong. Every value but kNone comes with KIVDICT_E_LOAD.
#pragma once

namespace kivdict {

enum class DictLoadFailure {
  kNone,             // the file opened and its header passed
  kPathTooLong,      // its full path does not fit the path buffer: never opened
  kCipher,           // the cipher could not be registered
  kOpen,             // the system refused to open it: systemError holds errno
  kNotRegular,       // a directory, FIFO, device or socket: never read
  kNoMemory,         // no memory for the reader, the tree, the handle or a header text
  kHeaderTruncated,  // the file ends inside its header, or a header text runs past its end
  kBadMagic,         // the magic is wrong: not a dictionary file, or another key
  kBadVersion,       // the version is neither 1 nor 2
  kReadError,        // a read of the header failed: systemError holds errno
};

}  // namespace kivdict
