-- What opening the networking library registers: its classes in order with
-- their script base, whether they have a collector, their members (the
-- class functions marked) and read-only variables; the type names; the
-- constants with their values.
return {
    types = { "MGNetScriptReceiver", "MGWebFileLoadScriptListener", "MGWebFileDownloader",
        "MGWebFileLoaderScriptListener", "MGWebFileLoaderListener", "MGNetStream", "MGNetManager",
        "MGWebFileLoadListener", "MGNetReceiver", "MGNetConnection", "MGNetConnectionListener",
        "MGNetScriptConnectionListener", "CCObject", "MGNetSession", "MGNetScriptSession" },
    classes = {
        { "MGNetStream", "CCObject", false, {
            "SizeOf", "GetBuffer", "SetBuffer", "GetLength", "GetLeftLength", "GetPos", "SetPos",
            "ReadInt", "ReadUInt", "ReadInt64", "ReadShort", "ReadUShort", "ReadChar", "ReadUChar", "ReadFloat",
            "ReadDouble", "WriteInt", "WriteUInt", "WriteInt64", "WriteShort", "WriteUShort", "WriteChar",
            "WriteUChar", "WriteFloat", "WriteDouble", "ReadString", "WriteString", "ReadStream", "WriteStream",
            "Read", "Write", "ReadType", "WriteType", "ReadArray", "WriteArray" }, static = { "SizeOf" } },
        { "MGNetSession", "CCObject", true, { "new", "new_local", ".call", "OnSend", "OnRecv" } },
        { "MGNetReceiver", "CCObject", true, { "new", "new_local", ".call", "GetRecvMsgType", "OnRecv" } },
        { "MGNetManager", "CCObject", true, { "new", "new_local", ".call", "delete", "SharedManager",
            "PurgeSharedManager", "CreateConnection", "RemoveConnection", "SetDefaultConnection",
            "ConnectConnection", "DisconnectConnection", "GetConnection", "StartSession", "RemoveSession",
            "StartReceiver", "RemoveReceiver" }, static = { "SharedManager", "PurgeSharedManager" } },
        { "MGNetConnectionListener", "CCObject", false, { "OnConnected", "OnDisconnected" } },
        { "MGNetConnection", "CCObject", true, { "new", "new_local", ".call", "delete", "GetState", "Connect",
            "Disconnect", "StartSession", "RemoveSession", "StartReceiver", "RemoveReceiver" } },
        { "MGNetScriptConnectionListener", "MGNetConnectionListener", true, { "new", "new_local", ".call", "Create" },
            static = { "Create" } },
        { "MGNetScriptSession", "MGNetSession", true, { "new", "new_local", ".call", "Create" },
            static = { "Create" } },
        { "MGNetScriptReceiver", "MGNetReceiver", true, { "new", "new_local", ".call", "Create" },
            static = { "Create" } },
        { "MGWebFileLoaderListener", "CCObject", false, { "OnQueneUpdated" } },
        { "MGWebFileLoadListener", "CCObject", false, { "IsNeedErrMsg", "OnLoadResult" },
            variables = { RESULT_SUCCESS = "success", RESULT_FAIL = "fail" } },
        { "MGWebFileDownloader", "CCObject", true, { "new", "new_local", ".call", "delete", "SetWebRoot",
            "SetLocalRoot", "SetMaxConnection", "SetMaxRetryTimes", "SetSleepTime", "GetSleepTime", "SetListener",
            "SetUpdateNumPerFrame", "GetUpdateNumPerFrame", "AddFile", "RemoveFile", "NotifyQueneUpdated",
            "GetFileNum" } },
        { "MGWebFileLoadScriptListener", "MGWebFileLoadListener", false, { "Create" }, static = { "Create" } },
        { "MGWebFileLoaderScriptListener", "MGWebFileLoaderListener", false, { "Create" }, static = { "Create" } },
    },
    constants = {
        { "EMGNDT_BOOL", 0 }, { "EMGNDT_CHAR", 1 }, { "EMGNDT_UCHAR", 2 }, { "EMGNDT_SHORT", 3 },
        { "EMGNDT_USHORT", 4 }, { "EMGNDT_INT", 5 }, { "EMGNDT_UINT", 6 }, { "EMGNDT_INT64", 7 },
        { "EMGNDT_UINT64", 8 }, { "EMGNDT_STRING", 9 }, { "EMGNDT_FLOAT", 10 }, { "EMGNDT_DOUBLE", 11 },
        { "EMGNetState_Connecting", 0 }, { "EMGNetState_Connected", 1 }, { "EMGNetState_Disconnected", 2 },
    },
}
