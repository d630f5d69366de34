// Linked with every object of the framework and the door but only the
// simulated backend: it builds only while neither calls the real one.
int main() { return 0; }
