// A folder tree for the file search tests, made fresh in a temporary folder:
// three levels, upper-case extensions, dot files and a dot folder, a link
// to a file, a link back to the top (a loop) and a path of over 300
// characters.
#pragma once

#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

namespace tavora::testkit {

class FindFileTree {
public:
    FindFileTree() {
        namespace fs = std::filesystem;
        root = dir.path().toStdString() + "/";
        for (const char* f :
             {"a.okw", "B.OKW", "notes.txt", ".hidden.okw", "pic.JPG", "pic2.jpeg", "level1/c.okw", "level1/Upper.Okw",
              "level1/level2/d.okw", "other/e.okw", "other/f.txt", ".dotdir/inside.okw"})
            Write(f);
        // A folder whose name would match the mask.
        fs::create_directories(root + "folder.okw");
        // Links: one to a file (found like the file), one to the top (never
        // walked into, so the walk ends).
        ::symlink((root + "a.okw").c_str(), (root + "linked.okw").c_str());
        ::symlink(root.c_str(), (root + "level1/level2/loop").c_str());
        // A hit whose path is longer than 300 characters.
        deep = root + "level1/level2/";
        for (char c : {'x', 'y', 'z'}) deep += std::string(100, c) + "/";
        fs::create_directories(deep);
        deep += "deep.okw";
        std::ofstream(deep) << "deep";
    }

    void Write(const std::string& relative) {
        const std::filesystem::path path = root + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << relative;
    }

    QTemporaryDir dir;
    std::string root;  // with its trailing "/"
    std::string deep;  // the long path
};

}  // namespace tavora::testkit
