// Placeholder until the capture helper lands.
int main() { return 1; }
