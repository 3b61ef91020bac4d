// Joins the chat to the social clients: the chat's questions about the own party, the friends,
// the guild roster and the trade partner (ChatSetSocialProcs), and the character client's test of
// an ignored player's lines (a friend entry of category 2). The client's start calls SocialRegister
// once, after the clients themselves are registered.
//
// Threads: the interface's thread, like the clients it reads.
#pragma once

void SocialRegister();
