// The one source of rimbo_wx_test_pch, the target that precompiles the window toolkit's header for
// the window test programs' own code: it holds nothing of its own.
