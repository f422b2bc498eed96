// Entry point (filled in by the program skeleton).
int main() { return 0; }
