// A program that only carries resources, for the resource check's own test.
int main() { return 0; }
