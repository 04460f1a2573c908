// The twelve game record layouts with their field maps and keys.
#pragma once

#include "core/records/action.h"
#include "core/records/item.h"
#include "core/records/message_textblock_bank.h"
#include "core/records/monster.h"
#include "core/records/race_class.h"
#include "core/records/room.h"
#include "core/records/shop.h"
#include "core/records/spell.h"
#include "core/records/user.h"
