// Everything Foundation offers, in one include.
#pragma once

#include <Foundation/DeviceClock.h>
#include <Foundation/DeviceRoot.h>
#include <Foundation/NSCalendar.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileHandle.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>
#include <Foundation/Preferences.h>
#include <Foundation/PropertyList.h>
