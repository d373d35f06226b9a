/*
 * Entry point of the control tool: it passes the arguments after the program name to runCtl, with
 * a D-Bus client and the standard streams, and returns runCtl's exit code.
 */
#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

#include "app/CtlCommands.h"
#include "app/DBusFadewellClient.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    fadewell::DBusFadewellClient client;
    fadewell::CtlContext context{client, std::cout, std::cerr};
    return fadewell::runCtl(arguments, context);
}
