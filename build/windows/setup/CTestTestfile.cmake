# CMake generated Testfile for 
# Source directory: /work/main/setup
# Build directory: /work/main/build/windows/setup
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
