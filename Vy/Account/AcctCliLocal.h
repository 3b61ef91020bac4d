// The account client's internals shared by its files.
#pragma once

struct AcctTemplateStore;

// The template store of the current property context's account client.
AcctTemplateStore* AccountCliGetTemplateStore();
