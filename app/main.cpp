#include "core/startup.h"
#include "home/firstform.h"

int main(int argc, char *argv[])
{
    return Startup::run(argc, argv, [] { return new FirstForm; });
}
